/*
 * Turns sizes and transmit state into rectangles, colours and texts, drawing nothing and keeping
 * nothing between calls. The panel split leaves a central rectangle, which the card height and the
 * column split divide further. The period bar's content is worked out separately, and its colours
 * follow the LIGHT flag at the moment of the call.
 */
#include "app/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/bands.hpp"

namespace kyb_wom::app {

PanelRects panel_rects(float w, float h) {
    PanelRects r;
    const float top = HEADER_HEIGHT + PERIOD_BAR_HEIGHT;
    // Keeps heights from going negative: h = 100 gives top = bottom = 118, so the side and central
    // panels are empty.
    const float bottom = std::max(top, h - STATUS_BAR_HEIGHT);
    const float side_x = std::max(0.0f, w - SIDE_PANEL_WIDTH);
    r.header = {0.0f, 0.0f, w, HEADER_HEIGHT};
    r.period_bar = {0.0f, HEADER_HEIGHT, w, top};
    r.status_bar = {0.0f, bottom, w, bottom + STATUS_BAR_HEIGHT};
    r.side = {side_x, top, w, bottom};
    r.central = {0.0f, top, side_x, bottom};
    return r;
}

float waterfall_card_height(float available_height) {
    return std::min(560.0f, std::max(300.0f, 0.52f * available_height));
}

Columns list_columns(float x0, float x1) {
    // From 0 to 628 the left column is floor(618 × 0.6) = 370 wide and the right one runs from 380
    // to 628.
    const float split = x0 + std::floor((x1 - x0 - 10.0f) * 0.6f);
    return Columns{x0, split, split + 10.0f, x1};
}

PeriodBarView period_bar_view(const PeriodBarInput& in) {
    PeriodBarView v;
    v.period = mode_info(in.mode).period;
    // Slots count periods from time zero of `now`: with a 15 s period, slot 100 at 1507.5 gives
    // 7.5 s, a fraction of 0.5.
    const double elapsed = in.now - static_cast<double>(in.slot) * v.period;
    v.fraction = static_cast<float>(std::clamp(elapsed / v.period, 0.0, 1.0));
    v.transmitting = in.tune || (in.tx_slot && *in.tx_slot == in.slot);
    v.state = v.transmitting ? RED() : GREEN();
    v.text_color = v.transmitting ? pick(rgb(0xffaab9), rgb(0xb01e3c)) : pick(rgb(0xaaf0d2), rgb(0x0a6e46));
    // Tuning is tested first because it also sets `transmitting`; the blank message must precede
    // the plain TX-enabled case, which would otherwise hide it.
    if (in.tune)
        v.state_text = "TUNE  ·  portante in uscita";
    else if (v.transmitting)
        v.state_text = "TRASMISSIONE  ·  " + in.tx_text;
    else if (in.tx_enabled && in.selected_blank)
        v.state_text = "RICEZIONE  ·  TX abilitata, ma il messaggio scelto è vuoto";
    else if (in.tx_enabled)
        v.state_text = "RICEZIONE  ·  TX abilitata, in attesa del tuo turno";
    else
        v.state_text = "RICEZIONE";
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%04.1f / %.1f s", elapsed, v.period);
    v.period_text = std::string("periodo ") + (in.slot % 2 == 0 ? "pari" : "dispari") + "  ·  " + numbers +
                    "   ·   tu trasmetti nei periodi " + (in.tx_parity != 0 ? "dispari" : "pari");
    // Only marks strictly inside the bar count: 15 s gives 14, 7.5 s gives 7.
    v.ticks = static_cast<int>(std::ceil(v.period)) - 1;
    return v;
}

}  // namespace kyb_wom::app
