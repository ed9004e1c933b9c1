/*
 * Turns a palette's colour stops into a 256-entry table by linear blending. lut() hands the stops
 * to lut_of_stops, which finds the two stops around each entry and blends them channel by channel.
 * No stops give an all-black table, one stop a uniform table.
 */
#include "dsp/palette.hpp"

#include <algorithm>

namespace kyb_wom::dsp {
namespace {

constexpr std::array<std::string_view, 4> LABELS = {"Soft", "Classico", "Ghiaccio", "Grigio"};

std::uint8_t blend(std::uint8_t lo, std::uint8_t hi, float f) {
    float v = static_cast<float>(lo) + (static_cast<float>(hi) - static_cast<float>(lo)) * f;
    // The cast drops the fraction instead of rounding.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// A value forced in from outside the enumeration reads as the first palette rather than past the tables.
std::size_t slot(Palette::Value v) { return v < PALETTES.size() ? v : 0; }

}  // namespace

std::optional<Palette> Palette::from_index(std::uint8_t index) {
    if (index >= PALETTES.size()) return std::nullopt;
    return PALETTES[index];
}

std::string_view Palette::label() const { return LABELS[slot(value)]; }

std::span<const Stop> Palette::stops() const { return PALETTE_STOPS[slot(value)]; }

Lut Palette::lut() const { return lut_of_stops(stops()); }

Lut lut_of_stops(std::span<const Stop> stops) {
    Lut out{};
    const std::size_t n = stops.size();
    if (n == 0) return out;
    if (n == 1) {
        out.fill(stops[0].rgb);
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        std::size_t hi = n - 1;
        // In Soft, entry 128 has x = 0.502, so hi is 3 (0.58), f is about 0.51 and red becomes
        // 102.
        for (std::size_t k = 1; k + 1 < n; ++k) {
            if (x <= stops[k].pos) {
                hi = k;
                break;
            }
        }
        const Stop& a = stops[hi - 1];
        const Stop& b = stops[hi];
        // Stops at equal positions take the lower one's colour, avoiding a division by zero.
        const float f = b.pos > a.pos ? std::clamp((x - a.pos) / (b.pos - a.pos), 0.0f, 1.0f) : 0.0f;
        out[i] = {blend(a.rgb.r, b.rgb.r, f), blend(a.rgb.g, b.rgb.g, f), blend(a.rgb.b, b.rgb.b, f)};
    }
    return out;
}

}  // namespace kyb_wom::dsp
