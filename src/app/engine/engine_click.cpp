// The decode a list double-clicked during this frame is answered once, after everything else of the frame.

#include <utility>

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::answer_pending_click() {
    if (!pending_click) return;
    sim::Decode clicked = std::move(*pending_click);
    pending_click.reset();
    on_double_click(std::move(clicked));
}

}  // namespace kyb_wom::app
