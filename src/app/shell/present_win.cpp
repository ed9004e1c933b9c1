#include <GLFW/glfw3.h>

#include "app/shell/present.hpp"

namespace kyb_wom::app::shell {

// Windows' OpenGL drivers draw on the graphics card: a whole redraw of a changed frame costs little.
Presenter::Presenter(GLFWwindow* window) : window_(window) {}

void Presenter::show(const Rect&, int) { glfwSwapBuffers(window_); }

void Presenter::resized() {}

}  // namespace kyb_wom::app::shell
