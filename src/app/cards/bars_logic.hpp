#pragma once
// What the header, the status bar and the receive source selector show, as pure functions of the state:
// texts with their colours, the radio pill, the level meter, and how the header fits a narrow window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/log_entry.hpp"
#include "app/ui/palette.hpp"
#include "cat/config.hpp"
#include "cat/types.hpp"
#include "util/version.hpp"

namespace kyb_wom::app {

using util::VERSION;

// A text with the colour it is drawn in (or the colour of its dot).
struct Shown {
    std::string text;
    Color color;
    bool operator==(const Shown&) const = default;
};

// ---- header ----

// "stazione digitale  ·  v1.0.19", or "istanza RX2  ·  v1.0.19" for another instance.
std::string title_line(std::string_view instance_name);
// "20 m  ·  USB": the band and the radio's mode while a radio worker reports one.
std::string band_badge(std::uint64_t band, bool worker, std::string_view rig_mode);
std::string station_text(std::string_view call, std::string_view grid);
// "UTC · 16 dic · {badge}".
std::string clock_line(double now, std::string_view badge);
// The radio label of the pill: the model for local hamlib, else the worker's label or the back end's name.
std::string radio_label(const cat::CatConfig& config, const cat::CatStatus& status);
// The radio label on the pill, and the shorter cut the header falls back to when narrow.
inline constexpr std::size_t PILL_LABEL_CHARS = 14;
inline constexpr std::size_t PILL_SHORT_CHARS = 4;
// Text and state colour of the radio pill; the radio label is cut to `label_chars` characters.
Shown radio_pill(bool worker, const cat::CatConfig& config, const cat::CatStatus& status,
                 std::size_t label_chars = PILL_LABEL_CHARS);
// The clock verdict before any clock check has answered.
Shown clock_badge_unchecked(float manual_shift);

// How much of the header fits, giving up details in this order: band buttons with less padding, the title
// text, the locator on the station button, the wide gaps, the "MHz" caption.
struct HeaderFit {
    float band_padding = 10.0f;  // horizontal padding of the band buttons
    bool title = true;
    bool station_grid = true;
    bool wide_gaps = true;
    bool mhz = true;
    bool clock_fitted = false;                  // the clock box only as wide as its two lines
    bool bands_fitted = false;                  // band buttons only as wide as their names, closer together
    std::size_t pill_chars = PILL_LABEL_CHARS;  // characters of the radio label on the pill
    std::size_t call_chars = 0;                 // the station call cut to this many characters; 0: whole
    bool fits = true;                           // false: even the call cut to one character is too wide
    bool operator==(const HeaderFit&) const = default;
};
// Widths (points) of the header at full size and what each step saves.
struct HeaderWidths {
    float fixed = 0.0f;
    float band_saving = 0.0f;
    float title_saving = 0.0f;
    float station_saving = 0.0f;
    float gaps_saving = 0.0f;
    float mhz_saving = 0.0f;
    float clock_saving = 0.0f;
    float bands_saving = 0.0f;
    float pill_saving = 0.0f;      // with the radio label cut to PILL_SHORT_CHARS
    std::size_t call_chars = 0;    // characters of the station call
    float call_char_width = 0.0f;  // one character of it (a monospace font)
};
HeaderFit header_fit(float available, const HeaderWidths& w);

// ---- status bar ----

// Text and dot colour of the receive state.
Shown source_state(std::uint8_t rx_source, const std::string* capture_label, bool has_decoder, double decode_secs);
// A sound stream that stopped by itself, on side "RX" or "TX", while the device is tried again.
Shown lost_stream(std::string_view side, const std::string& label);
struct Meter {
    float fraction = 0.0f;  // of the bar's width
    Color color;
};
Meter level_meter(float level_dbfs);
// "-42 dB".
std::string db_text(float db);
std::string gain_tooltip(float gain_db);
std::string tx_level_tooltip(float level_db);
std::string log_summary(const std::vector<LogEntry>& log);
// "QSO: 3", for a bar too narrow for the whole summary.
std::string log_summary_brief(const std::vector<LogEntry>& log);
enum class SummaryFit : std::uint8_t { Full, Brief, None };
// Which form of the log summary fits into `free` points.
SummaryFit summary_fit(float free, float full_width, float brief_width);
Shown psk_item(bool error, std::uint64_t sent);
std::string psk_tooltip(std::uint64_t waiting);

// ---- receive source selector ----

// The closed selector's text.
std::string source_face(std::uint8_t rx_source, const std::optional<std::string>& audio_device);
// The selector's identity for a width: "source220".
std::string source_combo_id(float width);

}  // namespace kyb_wom::app
