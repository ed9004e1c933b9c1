#pragma once
// Queue entries for the side-panel tests: a multi-stream entry and a caller by their few fields that matter.

#include <cstdint>
#include <string>
#include <utility>

#include "app/types.hpp"

namespace kyb_wom::app {

inline Hound hound(std::string call, std::uint8_t state, std::int32_t snr = 0) {
    Hound h;
    h.call = std::move(call);
    h.state = state;
    h.snr = snr;
    return h;
}

inline Caller caller(std::string call) {
    Caller c;
    c.call = std::move(call);
    return c;
}

}  // namespace kyb_wom::app
