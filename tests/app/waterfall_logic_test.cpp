// The waterfall card's decisions: click frequencies and what a click moves, the time axis, period lines,
// label lanes, spectrum, ruler and markers.

#include "app/cards/waterfall_logic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kyb_wom::app {
namespace {

// A waterfall whose rows are 0.1 s apart, the newest at `newest`.
dsp::Waterfall rows_until(double newest, std::size_t n) {
    dsp::Waterfall wf = dsp::Waterfall::create();
    for (std::size_t i = 0; i < n; ++i) wf.rows.push_back(dsp::Row{newest - 0.1 * static_cast<double>(i), {}});
    return wf;
}

TEST(WaterfallClick, FrequencyUnderTheClickIsClampedPerMode) {
    EXPECT_EQ(clicked_freq(0.0f, 0.0f, 1000.0f, 0), 100.0f);
    EXPECT_EQ(clicked_freq(1000.0f, 0.0f, 1000.0f, 0), 2950.0f);
    EXPECT_FLOAT_EQ(clicked_freq(1000.0f, 0.0f, 1000.0f, 1), 2916.6667f);
    EXPECT_FLOAT_EQ(clicked_freq(1000.0f, 0.0f, 1000.0f, 2), 2833.3333f);
    EXPECT_EQ(clicked_freq(500.0f, 0.0f, 1000.0f, 0), 1500.0f);
    EXPECT_EQ(clicked_freq(100.25f, 0.0f, 600.0f, 0), 501.0f);  // 501.25 rounds to 501
    EXPECT_EQ(clicked_freq(50.0f, 10.0f, 0.0f, 0), 100.0f);     // no width: the lowest frequency
}

TEST(WaterfallClick, WhatEachClickMoves) {
    const AudioFreqs start{1500.0f, 1200.0f};
    struct Case {
        const char* name;
        WfButton button;
        bool shift, ctrl, hold;
        AudioFreqs after;
    };
    const std::vector<Case> cases = {
        {"plain click, TX held", WfButton::Primary, false, false, true, {800.0f, 1200.0f}},
        {"plain click, TX free", WfButton::Primary, false, false, false, {800.0f, 800.0f}},
        {"Ctrl-click", WfButton::Primary, false, true, true, {800.0f, 800.0f}},
        {"Shift-click", WfButton::Primary, true, false, false, {1500.0f, 800.0f}},
        {"Shift and Ctrl", WfButton::Primary, true, true, false, {1500.0f, 800.0f}},
        {"right click", WfButton::Secondary, false, false, true, {1500.0f, 800.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply_click(start, 800.0f, c.button, c.shift, c.ctrl, c.hold), c.after) << c.name;
}

TEST(WaterfallTimeAxis, RowsStretchOnlyAbove480Pixels) {
    EXPECT_EQ(row_pixels(208.0f), 1.0f);
    EXPECT_NEAR(row_pixels(688.0f), 1.4333f, 1e-3);
    EXPECT_EQ(row_pixels(0.5f), 0.5f);
    const dsp::Waterfall wf = rows_until(1000.0, 100);
    EXPECT_FLOAT_EQ(*y_of_time(wf, 1000.0, 50.0f, 2.0f), 50.0f);
    EXPECT_FLOAT_EQ(*y_of_time(wf, 999.95, 50.0f, 2.0f), 51.0f);
    EXPECT_FLOAT_EQ(*y_of_time(wf, 1000.2, 50.0f, 1.0f), 48.0f);  // above the newest row
    EXPECT_FALSE(y_of_time(wf, 980.0, 50.0f, 1.0f));
    EXPECT_FALSE(y_of_time(dsp::Waterfall::create(), 1000.0, 50.0f, 1.0f));
}

TEST(WaterfallPeriodLines, NewestFirstInsideThePicture) {
    // 48 s of rows, newest at 1007.5: boundaries at 1005, 990, 975, 960 (FT8).
    const dsp::Waterfall wf = rows_until(1007.5, 480);
    const auto lines = period_lines(wf, 15.0, 0.0f, 480.0f, 1.0f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].time, 1005.0);
    EXPECT_NEAR(lines[0].y, 25.0f, 1e-3);
    EXPECT_NEAR(lines[3].y, 475.0f, 1e-3);
    // A short picture cuts them off at its bottom.
    EXPECT_EQ(period_lines(wf, 15.0, 0.0f, 200.0f, 1.0f).size(), 2u);
    EXPECT_TRUE(period_lines(dsp::Waterfall::create(), 15.0, 0.0f, 480.0f, 1.0f).empty());
}

TEST(WaterfallPeriodLines, AJumpInTheRowTimesGivesOneLine) {
    // Two rows 100 s apart: every boundary in between falls on the same pixel.
    dsp::Waterfall wf = dsp::Waterfall::create();
    wf.rows.push_back(dsp::Row{1100.0, {}});
    wf.rows.push_back(dsp::Row{1000.0, {}});
    const auto lines = period_lines(wf, 15.0, 0.0f, 480.0f, 1.0f);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(WaterfallLabels, LanesOfOnePeriodAndDroppedLabels) {
    const std::vector<LabelIn> in = {
        {1012.6, 1000.0f, 40.0f, 100.0f},  // lane 0
        {1012.7, 1010.0f, 40.0f, 100.0f},  // overlaps: lane 1, 15 higher
        {1012.6, 1020.0f, 40.0f, 100.0f},  // sorts before the second by end time: lane 1 instead
        {1012.6, 2000.0f, 40.0f, 100.0f},  // far right: lane 0
        {1027.6, 1000.0f, 40.0f, 30.0f},   // another period: lane 0 of its own group
        {1042.6, 1000.0f, 40.0f, std::nullopt},
    };
    const auto out = place_labels(in, 0.0f, 3000.0f, 0.0f, 480.0f);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], (LabelOut{0, 1000.0f, 100.0f, 0}));
    EXPECT_EQ(out[1], (LabelOut{2, 1020.0f, 85.0f, 1}));
    EXPECT_EQ(out[2], (LabelOut{3, 2000.0f, 100.0f, 0}));
    EXPECT_EQ(out[3], (LabelOut{1, 1010.0f, 70.0f, 2}));
    EXPECT_EQ(out[4], (LabelOut{4, 1000.0f, 30.0f, 0}));
}

TEST(WaterfallLabels, RaisedTooCloseToTheTopIsNotDrawn) {
    const std::vector<LabelIn> in = {{1012.6, 1000.0f, 40.0f, 30.0f}, {1012.6, 1001.0f, 40.0f, 30.0f}};
    const auto out = place_labels(in, 0.0f, 3000.0f, 0.0f, 480.0f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].index, 0u);
}

// The marker labels and the hover read-out stay inside the view: on the line's left side near the right edge
// (TX at 2833 Hz in FT2, RX at 2950 Hz in FT8, the pointer within 70 points of the edge).
TEST(WaterfallBoxes, StayInsideTheView) {
    const float x0 = 100.0f, w = 900.0f, x1 = x0 + w;
    const auto band_box = [&](float freq, std::uint8_t mode) {
        const float xa = x_of_freq(freq, x0, w), xb = x_of_freq(freq + signal_width(mode), x0, w);
        return std::make_pair(xa, box_beside(xb, xa, MARKER_BOX_WIDTH, 3.0f, x0, x1));
    };
    for (const auto& [freq, mode] : std::vector<std::pair<float, std::uint8_t>>{{2833.0f, 2}, {2950.0f, 0}}) {
        const auto [xa, x] = band_box(freq, mode);
        EXPECT_LE(x + MARKER_BOX_WIDTH, x1) << freq;
        EXPECT_FLOAT_EQ(x, xa - 3.0f - MARKER_BOX_WIDTH) << "on the band's left side: " << freq;
    }
    const auto [xa, x] = band_box(1500.0f, 0);
    EXPECT_FLOAT_EQ(x, x_of_freq(1550.0f, x0, w) + 3.0f) << "away from the edge: on the right side";
    for (const float px : {x1 - 1.0f, x1 - 40.0f, x1 - 75.0f}) {
        const float hx = box_beside(px, px, HOVER_BOX_WIDTH, 6.0f, x0, x1);
        EXPECT_LE(hx + HOVER_BOX_WIDTH, x1) << px;
        EXPECT_GE(hx, x0) << px;
    }
    EXPECT_FLOAT_EQ(box_beside(x0 + 10.0f, x0 + 10.0f, HOVER_BOX_WIDTH, 6.0f, x0, x0 + 60.0f), x0)
        << "a view narrower than the box: from its left edge";
}

TEST(WaterfallStrips, SpectrumRulerMarkersHover) {
    EXPECT_FLOAT_EQ(spectrum_y(-4.0f, 0.0f), 68.0f);
    EXPECT_FLOAT_EQ(spectrum_y(30.0f, 0.0f), 6.0f);
    EXPECT_FLOAT_EQ(spectrum_y(std::numeric_limits<float>::quiet_NaN(), 0.0f), 68.0f);
    const auto ticks = ruler_ticks();
    int numbered = 0, major = 0;
    for (const Tick& t : ticks) {
        numbered += t.numbered;
        major += t.major;
    }
    EXPECT_EQ(major, 7);
    EXPECT_EQ(numbered, 5);
    EXPECT_EQ(ticks.back().freq, 3000.0f);

    LIGHT = false;
    const auto m = markers(1500.9f, 1200.0f, true);
    EXPECT_EQ(m[0].label, "RX 1500");
    EXPECT_EQ(m[0].color, GREEN());
    EXPECT_EQ(m[0].band, 0.08f);
    EXPECT_EQ(m[1].label, "TX 1200");
    EXPECT_EQ(m[1].band, 0.22f);
    EXPECT_EQ(m[1].box_top, 22.0f);
    EXPECT_EQ(markers(1500.0f, 1200.0f, false)[1].band, 0.08f);

    EXPECT_EQ(hover_hz(-5.0f, 0.0f, 600.0f), 0);
    EXPECT_EQ(hover_hz(100.1f, 0.0f, 600.0f), 500);
    EXPECT_EQ(hover_hz(900.0f, 0.0f, 600.0f), 3000);
    EXPECT_EQ(signal_width(1), 83.333336f);
}

}  // namespace
}  // namespace kyb_wom::app
