#pragma once
// The waterfall picture that the waterfall card draws: 512 × 480 pixels, the newest row on top.

#include "app/shell/shell.hpp"
#include "dsp/dsp.hpp"

namespace kyb_wom::app {

// Each row's levels through the palette: dB values mapped linearly from −7 − brightness (index 0) over
// 34 / contrast dB (index 255); pause rows in their own colour; rows beyond the history in the palette's
// first colour.
shell::Image waterfall_image(const dsp::Waterfall& waterfall, const dsp::Lut& lut, float brightness, float contrast);

}  // namespace kyb_wom::app
