#pragma once
// Source-over of a straight-alpha colour with coverage c on one straight-alpha pixel; the logo, the texts and
// the placed pictures all blend by it.

#include <algorithm>
#include <cstdint>

namespace kyb_wom::art {

inline void blend_pixel(std::uint8_t* d, float c, const float (&colour)[3]) {
    c = std::clamp(c, 0.0f, 1.0f);
    const float a = d[3] / 255.0f;
    const float a2 = a * (1.0f - c) + c;
    for (int k = 0; k < 3; ++k) {
        const float v = (d[k] / 255.0f * a * (1.0f - c) + colour[k] * c) / std::max(a2, 0.000001f);
        d[k] = static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
    }
    d[3] = static_cast<std::uint8_t>(std::clamp(a2 * 255.0f + 0.5f, 0.0f, 255.0f));
}

}  // namespace kyb_wom::art
