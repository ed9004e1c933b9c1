#pragma once
// The waterfall picture that the waterfall card draws: 512 × 480 pixels kept as a ring, so that a new row is
// written alone. The newest row sits at `waterfall_head`, older ones below it, wrapping from the bottom to the
// top; the card shows the ring from the head down.

#include "app/shell/shell.hpp"
#include "dsp/dsp.hpp"

namespace kyb_wom::app {

// Each row's levels through the palette: dB values mapped linearly from −7 − brightness (index 0) over
// 34 / contrast dB (index 255); pause rows in their own colour; rows beyond the history in the palette's
// first colour.
shell::Image waterfall_image(const dsp::Waterfall& waterfall, const dsp::Lut& lut, float brightness, float contrast);

// The picture's row that holds the newest row of the waterfall.
std::size_t waterfall_head(const dsp::Waterfall& waterfall);

// Writes the newest `count` rows of the waterfall into their places of a picture made by `waterfall_image`.
void write_newest_rows(const dsp::Waterfall& waterfall, std::size_t count, const dsp::Lut& lut, float brightness,
                       float contrast, shell::Image& picture);

// What of the picture a frame must write again, given what the last write left: nothing, the newest rows, or
// all (after a change of palette, brightness or contrast, a cleared history, or more new rows than it holds).
struct PictureWrite {
    bool whole = false;
    std::size_t newest = 0;
};
struct PictureWritten {
    std::uint64_t rows_added = 0;  // the waterfall's count when the picture was last written
    std::size_t rows = 0;          // and its number of rows then
};
PictureWrite picture_write(const dsp::Waterfall& waterfall, const PictureWritten& last, bool restyled);

}  // namespace kyb_wom::app
