#pragma once
// Putting a finished frame on screen. Where the system can copy part of the back buffer to the window (Mesa's
// software renderer on X11), a frame that changed in one corner is drawn and shown only there, and the back
// buffer always keeps the whole picture; elsewhere the buffers are swapped after a whole redraw.

#include "app/shell/damage.hpp"

struct GLFWwindow;

namespace kyb_wom::app::shell {

class Presenter {
public:
    explicit Presenter(GLFWwindow* window);
    // True when show() of a part is possible; then the buffers are never swapped.
    bool partial() const { return copy_ != nullptr; }
    // Shows `area` (framebuffer pixels, top-left origin) of the back buffer; a whole frame without partial().
    void show(const Rect& area, int fb_height);
    // Before drawing the first frame of a new window size, so that the back buffer takes that size.
    void resized();

private:
    GLFWwindow* window_;
    void* copy_ = nullptr;  // the system's copy function, when there is one
};

}  // namespace kyb_wom::app::shell
