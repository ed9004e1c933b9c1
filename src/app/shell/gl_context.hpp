#pragma once
// Whether the shell's OpenGL context is current on the GUI thread: texture calls do nothing without it.

namespace kyb_wom::app::shell::detail {

bool gl_context_live();
void set_gl_context_live(bool live);

}  // namespace kyb_wom::app::shell::detail
