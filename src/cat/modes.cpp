/*
 * Helpers for mode names and numbers in the texts that radio programs send. The mode part works on
 * upper-cased copies, so case does not matter, and falls back to USB. The parsers take a text
 * whole or not at all: trailing characters give nothing instead of a partial number.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "cat/rig.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

bool is_data(std::string_view mode) {
    const std::string up = util::to_upper(mode);
    return up.starts_with("PKT") || up.find("DATA") != std::string::npos;
}

std::string pick_mode(const std::vector<std::string>& modes, std::string_view wanted) {
    static constexpr std::array<std::string_view, 12> DATA_NAMES = {"PKT-U",    "PKTUSB",   "USB-D",    "USB-D1",
                                                                    "DATA-U",   "DIGU",     "DIG-U",    "D-U",
                                                                    "USB-DATA", "DATA-USB", "USB DATA", "DATA"};
    auto find = [&](std::string_view name) {
        return std::find_if(modes.begin(), modes.end(),
                            [&](const std::string& m) { return util::to_upper(m) == name; });
    };
    if (is_data(wanted)) {
        // The table's order decides, not the radio's: a list of "DIGU", "PKTUSB" gives "PKTUSB".
        // The radio's own spelling is returned, and without a match the search goes on to plain
        // USB.
        for (std::string_view name : DATA_NAMES)
            if (auto it = find(name); it != modes.end()) return *it;
    }
    if (auto it = find("USB"); it != modes.end()) return *it;
    return "USB";
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // `from_chars` reads a minus but not a plus, so "+14" is passed as "14" and "-14" unchanged.
    const std::string_view body = text[0] == '+' ? digits : text;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parse_hz(std::string_view text) {
    const std::string s(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    // Zero and negative numbers become 0, not an empty result; "14074000.9" becomes 14074000.
    return v <= 0.0 ? 0 : util::sat_cast<std::uint64_t>(std::trunc(v));
}

}  // namespace kyb_wom::cat
