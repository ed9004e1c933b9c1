// The two list cards below the waterfall: their frames, whose content area is fixed to the size given.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

namespace {
ui::FrameStyle fixed_card(float width, float height) {
    ui::FrameStyle card = ui::card_frame();
    card.min_content = ImVec2(width, height);
    return card;
}
}  // namespace

void KybApp::activity_card(float width, float height) {
    ui::begin_frame(fixed_card(width, height));
    ui::end_frame();
}

void KybApp::rx_card(float width, float height) {
    ui::begin_frame(fixed_card(width, height));
    ui::end_frame();
}

}  // namespace kyb_wom::app
