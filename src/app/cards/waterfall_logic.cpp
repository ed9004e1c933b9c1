/*
 * Turns audio frequencies, times and levels into view coordinates, and pointer positions back into
 * frequencies. Frequencies scale linearly over WF_SPAN_HZ, while times go through the waterfall's
 * row lookup and the pixels-per-row factor k, so one frame's lines and labels need the same top
 * and k. The functions keep no state between calls: the caller passes in geometry and data and
 * draws from the returned values. Widths of zero and NaN inputs are caught where a result would
 * otherwise be unusable.
 */
#include "app/cards/waterfall_logic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "util/numeric.hpp"

namespace kyb_wom::app {

namespace {
constexpr std::array<float, 3> SIGNAL_WIDTH = {50.0f, 83.333336f, 166.66667f};
constexpr float LOWEST_HZ = 100.0f;
constexpr float PERIOD_LINE_GAP = 3.0f;
// Seconds between end times below which labels share a set of lanes.
constexpr double GROUP_WITHIN = 2.0;
constexpr float LANE_RISE = 15.0f;
constexpr float LANE_GAP = 10.0f;
// The initialiser of Group::edge in place_labels lists one value per lane and must grow with this.
constexpr int LANES = 3;
}  // namespace

// A mode beyond the table gets the width of mode 0.
float signal_width(std::uint8_t mode) { return SIGNAL_WIDTH[mode < SIGNAL_WIDTH.size() ? mode : 0]; }

float x_of_freq(float freq, float x0, float w) { return x0 + freq / WF_SPAN_HZ * w; }

float clicked_freq(float x, float x0, float w, std::uint8_t mode) {
    const float f = w > 0.0f ? std::round((x - x0) / w * WF_SPAN_HZ) : LOWEST_HZ;
    // NaN is replaced first because clamp would let it through. The upper limit is applied after
    // rounding, so it need not be whole: mode 2 stops at about 2833.33 Hz, mode 0 at 2950.
    return std::clamp(std::isnan(f) ? LOWEST_HZ : f, LOWEST_HZ, WF_SPAN_HZ - signal_width(mode));
}

AudioFreqs apply_click(AudioFreqs now, float freq, WfButton button, bool shift, bool ctrl, bool hold_tx) {
    // Tested first, so Shift or the secondary button wins over Ctrl and RX stays put.
    if (button == WfButton::Secondary || shift) {
        now.tx = freq;
        return now;
    }
    now.rx = freq;
    if (ctrl || !hold_tx) now.tx = freq;
    return now;
}

// A height of 300 gives 1 pixel per row, 960 gives 2; the lower bound of 1 avoids dividing by
// zero.
float row_pixels(float height) { return height / std::clamp(height, 1.0f, static_cast<float>(dsp::MAX_ROWS)); }

std::optional<float> y_of_time(const dsp::Waterfall& wf, double t, float top, float k) {
    const auto p = wf.row_of_time(t);
    if (!p) return std::nullopt;
    return top + *p * k;
}

std::vector<PeriodLine> period_lines(const dsp::Waterfall& wf, double period, float top, float bottom, float k) {
    std::vector<PeriodLine> lines;
    // Written as a negation so that a NaN period is refused too.
    if (wf.rows.empty() || !(period > 0.0)) return lines;
    const double newest = wf.rows.front().time;
    // Starts at the last boundary not after the newest row: newest 1007 with period 15 gives 67,
    // so lines at 1005, 990 and so on.
    double s = std::floor(newest / period);
    std::optional<float> last_drawn;
    for (std::size_t counted = 0; counted < MAX_PERIOD_LINES; ++counted, s -= 1.0) {
        const double t = s * period;
        const auto y = y_of_time(wf, t, top, k);
        // Older boundaries lie further down, so the first one outside the history or below the
        // picture ends the search.
        if (!y || *y > bottom) break;
        if (*y < top) continue;
        // The gap is measured from the last line drawn, not the last one looked at: with
        // boundaries 2 pixels apart, every second one is drawn.
        if (last_drawn && *y < *last_drawn + PERIOD_LINE_GAP) continue;
        lines.push_back({*y, t});
        last_drawn = *y;
    }
    return lines;
}

std::optional<float> tx_label_y(const dsp::Waterfall& wf, double start, float top, float bottom, float k) {
    const auto y = y_of_time(wf, start, top, k);
    if (!y || *y < top + 10.0f || *y > bottom - 2.0f) return std::nullopt;
    return y;
}

std::vector<LabelOut> place_labels(std::span<const LabelIn> labels, float x0, float w, float top, float bottom) {
    std::vector<std::size_t> order(labels.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (labels[a].until != labels[b].until) return labels[a].until < labels[b].until;
        return labels[a].freq < labels[b].freq;
    });
    struct Group {
        // Stays at the first member's rounded end time, so a group cannot drift as labels join.
        double key;
        std::array<float, LANES> edge;
    };
    std::vector<Group> groups;
    std::vector<LabelOut> out;
    constexpr float NONE = -std::numeric_limits<float>::infinity();
    for (std::size_t i : order) {
        const LabelIn& l = labels[i];
        // Skipped before grouping, so a label without a position takes no lane.
        if (!l.y) continue;
        const float x = x_of_freq(l.freq, x0, w);
        // Rounds to half seconds: 14.64 becomes 14.5.
        const double key = std::round(2.0 * l.until) / 2.0;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& gr) { return std::fabs(gr.key - key) < GROUP_WITHIN; });
        if (g == groups.end()) {
            groups.push_back(Group{key, {NONE, NONE, NONE}});
            g = groups.end() - 1;
        }
        // The top lane takes whatever the lower ones cannot, even if labels overlap there. A label
        // 40 wide at x 100 sets the edge to 150, so one at x 120 goes to lane 1, 15 higher.
        int lane = LANES - 1;
        for (int n = 0; n < LANES - 1; ++n) {
            if (x > g->edge[static_cast<std::size_t>(n)]) {
                lane = n;
                break;
            }
        }
        // Set before the bounds test, so a label dropped below still holds its room.
        g->edge[static_cast<std::size_t>(lane)] = x + l.width + LANE_GAP;
        const float y = *l.y - LANE_RISE * static_cast<float>(lane);
        if (y < top + 16.0f || y > bottom - 4.0f) continue;
        out.push_back({i, x, y, lane});
    }
    return out;
}

float spectrum_y(float level, float y0) {
    // Levels −4 to 30 map to 0 to 1, that is from y0 + 68 up to y0 + 6.
    float v = (level + 4.0f) / 34.0f;
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return (y0 + SPECTRUM_HEIGHT - 4.0f) - 62.0f * v;
}

std::array<Tick, 31> ruler_ticks() {
    std::array<Tick, 31> ticks;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const int hz = static_cast<int>(i) * 100;
        const bool major = hz % 500 == 0;
        ticks[i] = Tick{static_cast<float>(hz), major, major && hz > 0 && hz < 3000};
    }
    return ticks;
}

std::array<Marker, 2> markers(float rx_freq, float tx_freq, bool transmitting) {
    auto whole = [](float f) { return util::sat_cast<std::int32_t>(f); };
    return {Marker{rx_freq, GREEN(), fmt::format("RX {}", whole(rx_freq)), 4.0f, 0.08f},
            Marker{tx_freq, RED(), fmt::format("TX {}", whole(tx_freq)), 22.0f, transmitting ? 0.22f : 0.08f}};
}

int hover_hz(float px, float x0, float w) {
    if (!(w > 0.0f)) return 0;
    return util::sat_cast<int>(std::clamp((px - x0) / w * WF_SPAN_HZ, 0.0f, WF_SPAN_HZ));
}

float box_beside(float right_of, float left_of, float width, float gap, float x0, float x1) {
    const float right = right_of + gap;
    // With gap 8, width 70 and both anchors at 500, the box starts at 508 if x1 is 600, but at 422
    // if x1 is 560.
    const float x = right + width <= x1 ? right : left_of - gap - width;
    return std::max(x0, x);
}

ToolbarFit toolbar_fit(float available, const ToolbarWidths& w) {
    constexpr float WIDE = 100.0f, NARROW = 60.0f;
    ToolbarFit fit;
    float fixed = w.fixed;
    // Captures fixed by reference, so each call sees the widths saved so far; on failure it leaves
    // the slider width alone.
    auto sliders_fit = [&] {
        const float each = (available - fixed) / 2.0f;
        if (each < NARROW) return false;
        fit.slider = std::min(WIDE, std::floor(each));
        return true;
    };
    if (sliders_fit()) return fit;
    fit.source_caption = false;
    fixed -= w.source_caption;
    if (sliders_fit()) return fit;
    fit.palette_caption = false;
    fixed -= w.palette_caption;
    if (sliders_fit()) return fit;
    fit.title = false;
    fixed -= w.title;
    // Set beforehand because the last attempt may fail; the sliders then stay at 60 although the
    // row is too narrow.
    fit.slider = NARROW;
    sliders_fit();
    return fit;
}

}  // namespace kyb_wom::app
