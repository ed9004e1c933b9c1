#pragma once
// What the waterfall card decides, as pure functions: the frequency under a click and what the click moves,
// the time axis of the picture, the period lines, the lanes of the call-sign labels, the spectrum line, the
// ruler and the RX/TX markers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ui/palette.hpp"
#include "dsp/dsp.hpp"

namespace kyb_wom::app {

inline constexpr float WF_SPAN_HZ = 3000.0f;
inline constexpr float SPECTRUM_HEIGHT = 72.0f;
inline constexpr float RULER_HEIGHT = 20.0f;
inline constexpr float PICTURE_TOP = SPECTRUM_HEIGHT + RULER_HEIGHT;  // below the view's top
inline constexpr std::size_t MAX_PERIOD_LINES = 200;

// Width of one signal of the mode, Hz: 50, 83.333336, 166.66667.
float signal_width(std::uint8_t mode);
// x of an audio frequency in a view from x0, w wide.
float x_of_freq(float freq, float x0, float w);
// The frequency a click at x sets: rounded to a whole Hz, kept between 100 and 3000 less a signal width.
float clicked_freq(float x, float x0, float w, std::uint8_t mode);

enum class WfButton : std::uint8_t { Primary, Secondary };
struct AudioFreqs {
    float rx = 0.0f;
    float tx = 0.0f;
    bool operator==(const AudioFreqs&) const = default;
};
// RX and TX after a click setting `freq`: Shift-click and the secondary button move TX only, a plain
// click RX (and TX with Ctrl, or while TX is not held).
AudioFreqs apply_click(AudioFreqs now, float freq, WfButton button, bool shift, bool ctrl, bool hold_tx);

// Pixels per picture row for a picture area `height` high (the newest min(height, 480) rows are shown).
float row_pixels(float height);
// y of a time on the picture that starts at `top`; none outside the history.
std::optional<float> y_of_time(const dsp::Waterfall& wf, double t, float top, float k);

struct PeriodLine {
    float y = 0.0f;
    double time = 0.0;  // start of the period
};
// The period boundaries to draw, newest first; at most 200 are looked at.
std::vector<PeriodLine> period_lines(const dsp::Waterfall& wf, double period, float top, float bottom, float k);
// y of the label of an own transmission that started at `start`, when it lies well inside the picture.
std::optional<float> tx_label_y(const dsp::Waterfall& wf, double start, float top, float bottom, float k);

struct LabelIn {
    double until = 0.0;  // end of the transmission
    float freq = 0.0f;
    float width = 0.0f;      // of the text
    std::optional<float> y;  // of the end time
};
struct LabelOut {
    std::size_t index = 0;  // into the input
    float x = 0.0f;
    float y = 0.0f;  // bottom of the label's text line, raised by its lane
    int lane = 0;
    bool operator==(const LabelOut&) const = default;
};
// Where the call-sign labels go: by end time and frequency, labels of one period that would overlap
// stacked up to three lanes high; labels that would leave the picture are dropped.
std::vector<LabelOut> place_labels(std::span<const LabelIn> labels, float x0, float w, float top, float bottom);

// Top of the spectrum line for a smoothed level in a strip whose top is y0.
float spectrum_y(float level, float y0);

struct Tick {
    float freq = 0.0f;
    bool major = false;     // multiple of 500 Hz
    bool numbered = false;  // major and strictly inside 0..3000
};
// The ruler's 31 ticks, one every 100 Hz from 0 to 3000.
std::array<Tick, 31> ruler_ticks();

struct Marker {
    float freq = 0.0f;
    Color color;
    std::string label;     // "RX 1500"
    float box_top = 0.0f;  // below the view's top
    float band = 0.0f;     // factor of the band's fill
};
// The RX marker, then the TX marker (its band stronger while the station transmits).
std::array<Marker, 2> markers(float rx_freq, float tx_freq, bool transmitting);

// The hover read-out's frequency at pointer x: a whole number 0..3000.
int hover_hz(float px, float x0, float w);

inline constexpr float MARKER_BOX_WIDTH = 66.0f;
inline constexpr float HOVER_BOX_WIDTH = 70.0f;
// Left edge of a box `width` wide that stands `gap` right of x `right_of`, or `gap` left of x `left_of` where it
// would pass the view's right edge x1; never left of the view's left edge x0.
float box_beside(float right_of, float left_of, float width, float gap, float x0, float x1);

// How the toolbar fits its row: sliders from 100 down to 60 points wide, then without the source caption,
// then without the palette caption, then the card title without its text.
struct ToolbarFit {
    float slider = 100.0f;
    bool source_caption = true;
    bool palette_caption = true;
    bool title = true;
    bool operator==(const ToolbarFit&) const = default;
};
struct ToolbarWidths {
    float fixed = 0.0f;            // everything but the two sliders, at full size
    float source_caption = 0.0f;   // saved without the source caption
    float palette_caption = 0.0f;  // saved without the palette caption
    float title = 0.0f;            // saved without the title text
};
ToolbarFit toolbar_fit(float available, const ToolbarWidths& w);

}  // namespace kyb_wom::app
