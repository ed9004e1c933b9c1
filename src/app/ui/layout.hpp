#pragma once
// The main window's division into panels, the split of the central area and the period bar's content: the
// decisions as pure functions of the state, so that they can be checked without a window.

#include <cstdint>
#include <optional>
#include <string>

#include "app/ui/palette.hpp"

namespace kyb_wom::app {

struct Rect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool operator==(const Rect&) const = default;
};

inline constexpr float HEADER_HEIGHT = 78.0f;
inline constexpr float PERIOD_BAR_HEIGHT = 40.0f;
// Width of the slices the period bar is drawn in (see KybApp::period_bar).
inline constexpr float PERIOD_BAR_SLICE = 64.0f;
inline constexpr float STATUS_BAR_HEIGHT = 30.0f;
inline constexpr float SIDE_PANEL_WIDTH = 372.0f;

// The five panels of a window of width w and height h.
struct PanelRects {
    Rect header, period_bar, status_bar, side, central;
};
PanelRects panel_rects(float w, float h);

// Height of the waterfall card for a central area `available_height` high.
float waterfall_card_height(float available_height);

// The two list columns of the central area's remaining rectangle from x0 to x1, 10 points apart.
struct Columns {
    float left_x0, left_x1, right_x0, right_x1;
};
Columns list_columns(float x0, float x1);

// What the period bar shows.
struct PeriodBarInput {
    std::uint8_t mode = 0;
    std::uint64_t slot = 0;
    std::optional<std::uint64_t> tx_slot;
    bool tune = false;
    bool tx_enabled = false;
    std::string tx_text;
    std::uint64_t tx_parity = 0;
    double now = 0.0;
    bool selected_blank = false;  // the message chosen to send next is empty or only blanks
};
struct PeriodBarView {
    double period = 15.0;
    float fraction = 0.0f;  // elapsed part of the period, 0..1
    bool transmitting = false;
    Color state;       // bar, edge and dot
    Color text_color;  // state text
    std::string state_text;
    std::string period_text;
    int ticks = 14;  // second marks inside the bar
};
PeriodBarView period_bar_view(const PeriodBarInput& in);

}  // namespace kyb_wom::app
