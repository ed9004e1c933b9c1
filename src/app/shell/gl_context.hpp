#pragma once

#include <cstdint>
// Whether the shell's OpenGL context is current on the GUI thread: texture calls do nothing without it.

struct ImDrawList;
struct ImDrawCmd;

namespace kyb_wom::app::shell::detail {

bool gl_context_live();
void set_gl_context_live(bool live);

// The version of a texture's contents: changes with each upload to it, and for all textures when the font
// texture is built again. GUI thread only.
std::uint64_t texture_version(unsigned id);
void touch_texture(unsigned id);
void touch_all_textures();

// The draw callback after which an opaque image is drawn without blending, up to the next callback.
void draw_unblended(const ImDrawList*, const ImDrawCmd*);

}  // namespace kyb_wom::app::shell::detail
