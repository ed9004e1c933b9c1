#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "app/shell/present.hpp"

// GLFW's X11 and GLX accessors; its native header would also want the XRandR headers.
extern "C" {
Display* glfwGetX11Display(void);
GLXWindow glfwGetGLXWindow(GLFWwindow* window);
}

namespace kyb_wom::app::shell {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// Software renderers redraw every pixel on the processor: only there is drawing a part worth its care.
bool software_renderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (name == nullptr) return false;
    const std::string_view r(name);
    return r.find("llvmpipe") != r.npos || r.find("softpipe") != r.npos || r.find("Software Rasterizer") != r.npos;
}

}  // namespace

Presenter::Presenter(GLFWwindow* window) : window_(window) {
    Display* display = glfwGetX11Display();
    if (display == nullptr || !software_renderer()) return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) return;
    copy_ = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
}

void Presenter::show(const Rect& area, int fb_height) {
    if (copy_ == nullptr) {
        glfwSwapBuffers(window_);
        return;
    }
    const int x0 = static_cast<int>(std::floor(area.x0)), x1 = static_cast<int>(std::ceil(area.x1));
    const int y0 = static_cast<int>(std::floor(area.y0)), y1 = static_cast<int>(std::ceil(area.y1));
    if (x1 <= x0 || y1 <= y0) return;
    reinterpret_cast<CopySubBuffer>(copy_)(glfwGetX11Display(), glfwGetGLXWindow(window_), x0, fb_height - y1, x1 - x0,
                                           y1 - y0);
}

void Presenter::resized() {
    // Mesa's software renderer asks the window's size again only after a swap: with copies alone its back
    // buffer would keep the old size, and the new frame would reach the window shifted by the difference.
    if (copy_ != nullptr) glfwSwapBuffers(window_);
}

}  // namespace kyb_wom::app::shell
