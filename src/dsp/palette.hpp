#pragma once
// The waterfall colour maps: stops per palette and the 256-entry colour table built from them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kyb_wom::dsp {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// One colour stop: position 0..1 along the display range and its colour.
struct Stop {
    float pos = 0.0f;
    Rgb rgb;
};

using Lut = std::array<Rgb, 256>;

// The colour map chosen in the settings ("palette" key) and on the waterfall toolbar; stored as its index.
struct Palette {
    enum Value : std::uint8_t { Soft = 0, Classico = 1, Ghiaccio = 2, Grigio = 3 };

    Value value = Soft;

    constexpr Palette() = default;
    constexpr Palette(Value v) : value(v) {}

    // The palette stored as `index`; none for an unknown index.
    static std::optional<Palette> from_index(std::uint8_t index);
    constexpr std::uint8_t index() const { return value; }
    // "Soft", "Classico", "Ghiaccio", "Grigio".
    std::string_view label() const;
    std::span<const Stop> stops() const;
    // 256 colours, index 0 for the lowest display value and 255 for the highest.
    Lut lut() const;

    constexpr bool operator==(const Palette&) const = default;
};

inline constexpr std::array<Palette, 4> PALETTES = {Palette::Soft, Palette::Classico, Palette::Ghiaccio,
                                                    Palette::Grigio};

namespace detail {
inline constexpr std::array<Stop, 7> SOFT_STOPS = {{{0.0f, {4, 6, 18}},
                                                    {0.22f, {16, 28, 80}},
                                                    {0.42f, {52, 40, 150}},
                                                    {0.58f, {150, 60, 180}},
                                                    {0.72f, {255, 92, 122}},
                                                    {0.86f, {255, 200, 87}},
                                                    {1.0f, {255, 255, 240}}}};
inline constexpr std::array<Stop, 5> CLASSICO_STOPS = {{{0.0f, {0, 0, 24}},
                                                        {0.35f, {0, 40, 160}},
                                                        {0.6f, {0, 160, 255}},
                                                        {0.8f, {255, 255, 64}},
                                                        {1.0f, {255, 255, 255}}}};
inline constexpr std::array<Stop, 4> GHIACCIO_STOPS = {
    {{0.0f, {2, 6, 12}}, {0.4f, {10, 61, 92}}, {0.7f, {59, 209, 255}}, {1.0f, {232, 251, 255}}}};
inline constexpr std::array<Stop, 2> GRIGIO_STOPS = {{{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}}};
}  // namespace detail

// Stops of each palette by index, ascending by position.
inline constexpr std::array<std::span<const Stop>, 4> PALETTE_STOPS = {
    std::span<const Stop>(detail::SOFT_STOPS), std::span<const Stop>(detail::CLASSICO_STOPS),
    std::span<const Stop>(detail::GHIACCIO_STOPS), std::span<const Stop>(detail::GRIGIO_STOPS)};

// The colour table of a list of stops (at least two, ascending).
Lut lut_of_stops(std::span<const Stop> stops);

}  // namespace kyb_wom::dsp
