#pragma once
// What a decode run takes besides the audio, and what it sends back to the frame loop.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/decode.hpp"

namespace kyb_wom::decoder {

// One message of a run: zero or more groups with done=false, then exactly one with done=true.
struct DecodeResult {
    std::vector<sim::Decode> decodes;  // ascending by freq
    std::optional<std::string> error;  // only on the final result of a failed run
    std::uint64_t period = 0;
    double elapsed = 0.0;  // seconds since the run's worker started
    bool done = false;
};

struct Context {
    std::string my_call;
    std::string my_grid;
    std::string dx_call;
    std::string dx_grid;
    std::vector<std::string> calls;  // hashed-call candidates, priority order; at most 400 are used
    std::uint32_t rx_freq = 0;       // Hz, 0 = none
    std::size_t parts = 1;           // FT8 sub-bands: <2 one band, >=4 four
    std::size_t threads = 1;         // decoder threads of a single-band FT8 run; <2 none requested
};

}  // namespace kyb_wom::decoder
