#pragma once
// The band table and the per-mode values that the whole station works with.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kyb_wom::app {

// One row of the band table: its name in metres and the dial frequency of each mode (FT8, FT4, FT2).
struct Band {
    std::string_view name;
    std::array<double, 3> dial_mhz;
};

inline constexpr std::array<Band, 12> BANDS = {{
    {"160", {1.840, 1.840, 1.843}},
    {"80", {3.573, 3.575, 3.578}},
    {"60", {5.357, 5.357, 5.357}},
    {"40", {7.074, 7.0475, 7.052}},
    {"30", {10.136, 10.140, 10.144}},
    {"20", {14.074, 14.080, 14.084}},
    {"17", {18.100, 18.104, 18.108}},
    {"15", {21.074, 21.140, 21.144}},
    {"12", {24.915, 24.919, 24.923}},
    {"10", {28.074, 28.180, 28.184}},
    {"6", {50.313, 50.318, 50.320}},
    {"2", {144.174, 144.170, 144.177}},
}};

// The mode index of the settings value "mode".
enum Mode : std::uint8_t { FT8 = 0, FT4 = 1, FT2 = 2 };

// What a mode index stands for.
struct ModeInfo {
    std::string_view name;
    double period;          // s
    double start_window;    // s after the period start within which a transmission may still start
    float tone_spacing;     // Hz, equal to the symbol rate
    std::uint32_t symbols;  // counted for the length of a transmission
    float tune_offset;      // Hz above the transmit frequency: half the signal width
    std::uint32_t passes;   // decode passes per period
    std::string_view udp_marker;
    std::uint32_t udp_tr_period;  // s, in UDP Status messages
    double rr73_grace;            // s after a contest partner's RR73 in which its repeat re-enables transmission

    // Length of one transmission in seconds (the quotient in 32-bit float, as the labels use it).
    float tx_length() const { return static_cast<float>(symbols) / tone_spacing; }
};

inline constexpr std::array<ModeInfo, 3> MODES = {{
    {"FT8", 15.0, 6.0, 6.25f, 79, 25.0f, 2, "~", 15, 120.0},
    {"FT4", 7.5, 2.0, 20.833333f, 105, 41.666668f, 1, "+", 8, 60.0},
    {"FT2", 3.75, 1.0, 41.666668f, 105, 83.333336f, 1, "*", 4, 30.0},
}};

// The values of a mode index; an unknown index reads as FT8.
constexpr const ModeInfo& mode_info(std::uint8_t mode) { return MODES[mode < MODES.size() ? mode : 0]; }

// The row of a band index; an index beyond the table reads as its last row.
constexpr const Band& band_row(std::uint64_t band) { return BANDS[band < BANDS.size() ? band : BANDS.size() - 1]; }

// The band label shown and logged: "20 m".
std::string band_label(std::uint64_t band);
// The dial frequency of the band table for a band and mode, MHz.
double table_mhz(std::uint64_t band, std::uint8_t mode);

// The per-band key of look-ups and the worked-before index: the band name without white space, lower-cased
// ("20 m" gives "20m").
std::string band_key(std::string_view band_name);

}  // namespace kyb_wom::app
