#pragma once
// One decoded message of one period, whoever produced it (decoder run, band simulator, own transmission).

#include <cstdint>
#include <string>

namespace kyb_wom::sim {

struct Decode {
    std::string label;         // UTC period start as "%H%M%S"
    std::string text;          // words joined by single blanks
    std::uint64_t period = 0;  // period number
    std::int32_t snr = 0;      // dB
    float dt = 0.0f;           // s
    float freq = 0.0f;         // Hz
    bool own = false;          // the station's own transmission: listed, never forwarded or counted

    Decode clone() const { return *this; }
    bool operator==(const Decode&) const = default;
};

}  // namespace kyb_wom::sim
