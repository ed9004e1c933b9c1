/*
 * Turns numbers, times and labels into display text, and reads typed dates back into seconds. The
 * time formatters share one path: the time is floored to whole seconds, broken down as UTC, and
 * given as empty text when no calendar date results. Date parsing runs in stages, splitting, digit
 * check, number reading and calendar check, and each stage relies on the one before it.
 */
#include "app/format.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "util/numeric.hpp"
#include "util/utc_time.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

constexpr std::array<const char*, 12> MONTHS_IT = {"gen", "feb", "mar", "apr", "mag", "giu",
                                                   "lug", "ago", "set", "ott", "nov", "dic"};

// Floor of t in whole seconds, NaN as 0, saturating.
std::int64_t whole_seconds(double t) {
    if (std::isnan(t)) return 0;
    return util::sat_cast<std::int64_t>(std::floor(t));
}

// The broken-down UTC time of floor(t); none when its year does not fit the C library's calendar.
std::optional<std::tm> utc_tm(double t) { return util::to_tm(util::utc_time(whole_seconds(t))); }

bool all_digits(std::string_view s) {
    // An empty piece, as in "16//26", must fail here because read_piece would turn it into 0.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A piece of digits as a signed 32-bit number; a piece too long for it reads as 0.
std::int64_t read_piece(std::string_view s) {
    std::int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // Leaving at the first value past the limit also keeps v from overflowing 64 bits, however
        // many digits follow.
        if (v > INT32_MAX) return 0;
    }
    return v;
}

std::vector<std::string> split_date(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final piece, which no separator
    // ends, is stored too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '-' || text[i] == '.') {
            pieces.push_back(util::trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return pieces;
}

}  // namespace

std::string short_text(std::string_view text, std::size_t n) {
    if (util::char_count(text) <= n) return std::string(text);
    // The ellipsis comes on top of the n characters, so a shortened text is n + 1 characters long.
    return util::take_chars(text, n) + "…";
}

std::string fmt_mhz(double mhz) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", mhz);
    std::string s(buf);
    const std::size_t cut = s.size() >= 3 ? s.size() - 3 : 0;
    return s.substr(0, cut) + " " + s.substr(cut);
}

std::string fmt_time(double t, const char* pattern) {
    const auto tm = utc_tm(t);
    if (!tm) return {};
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &*tm);
    // strftime returns 0 when the result does not fit, and the buffer is then unspecified;
    // building from n gives empty text in that case.
    return std::string(buf, n);
}

std::string italian_date(double t) {
    const auto tm = utc_tm(t);
    if (!tm) return {};
    // tm_mon counts from 0 and so indexes the month table directly; tm_year counts from 1900 and
    // is widened before the addition.
    return std::to_string(tm->tm_mday) + " " + MONTHS_IT[static_cast<std::size_t>(tm->tm_mon)] + " " +
           std::to_string(static_cast<std::int64_t>(tm->tm_year) + 1900);
}

std::optional<double> parse_day(std::string_view text) {
    const auto pieces = split_date(text);
    if (pieces.size() != 3) return std::nullopt;
    for (const auto& p : pieces)
        if (!all_digits(p)) return std::nullopt;
    std::int64_t year, month, day;
    // Only a first piece of exactly four digits means year first; anything else is read as day,
    // month, year.
    if (pieces[0].size() == 4) {
        year = read_piece(pieces[0]);
        month = read_piece(pieces[1]);
        day = read_piece(pieces[2]);
    } else {
        day = read_piece(pieces[0]);
        month = read_piece(pieces[1]);
        year = read_piece(pieces[2]);
        if (year < 100) year += 2000;
    }
    // This check must precede the casts and the month length lookup. It also rejects a month or
    // day too long to read, which came back as 0.
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    if (day > util::days_in_month(year, static_cast<unsigned>(month))) return std::nullopt;
    const std::int64_t days = util::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>(days * SECONDS_PER_DAY);
}

std::string with_rate(std::string_view label, unsigned rate, bool own_bracket) {
    const std::string hz = std::to_string(rate) + " Hz";
    // Without own_bracket a closing bracket counts as part of the name, so "Mic (USB)" becomes
    // "Mic (USB) (48000 Hz)".
    if (own_bracket && label.ends_with(')')) return std::string(label.substr(0, label.size() - 1)) + ", " + hz + ")";
    return std::string(label) + " (" + hz + ")";
}

}  // namespace kyb_wom::app
