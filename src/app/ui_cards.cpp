// The two list cards below the waterfall: their frames, whose content area is fixed to the size given.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

namespace {
template <typename Body>
void fixed_card(float width, float height, Body&& body) {
    ui::FrameStyle card = ui::card_frame();
    card.min_content = ImVec2(width, height);
    ui::begin_frame(card);
    body();
    ui::end_frame();
}
}  // namespace

void KybApp::activity_card(float width, float height) {
    fixed_card(width, height, [] {});
}

void KybApp::rx_card(float width, float height) {
    fixed_card(width, height, [] {});
}

}  // namespace kyb_wom::app
