#pragma once
// Text formatters shared by the main window, the settings window and the contest panels.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kyb_wom::app {

// The text itself when it has at most `n` characters, else its first `n` characters and "…".
// (The name `short` is a C++ keyword.)
std::string short_text(std::string_view text, std::size_t n);

// A frequency in MHz with six decimals and a blank before the last three digits: "14.074 000".
std::string fmt_mhz(double mhz);

// The UTC date and time of the whole second floor(t) written with a strftime pattern; NaN counts as 0,
// a huge time saturates, a date outside years -32767..32767 gives the empty text.
std::string fmt_time(double t, const char* pattern);

// "16 dic 2026": day without leading zero, Italian month abbreviation, year; empty when out of range.
std::string italian_date(double t);

// "Scheda USB (48000 Hz)"; a label that ends in a bracket of the program's own ("Rete VBAN (porta 6980)") takes
// the rate inside it: "Rete VBAN (porta 6980, 48000 Hz)".
std::string with_rate(std::string_view label, unsigned rate, bool own_bracket);

// 00:00 UTC of a typed date ("16/12/26", "16-12-2026", "2026-12-16", ...) as seconds since 1970.
std::optional<double> parse_day(std::string_view text);

}  // namespace kyb_wom::app
