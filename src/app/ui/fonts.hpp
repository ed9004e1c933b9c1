#pragma once
// The GUI's fonts: DejaVu Sans and DejaVu Sans Mono baked at every text size the main window uses, with the
// Italian letters and the symbols of the program's texts.

#include <imgui.h>

#include <array>

namespace kyb_wom::app {

enum class Family { Proportional, Mono };

// Text styles, in points.
namespace TextSize {
inline constexpr float SMALL = 11.5f;
inline constexpr float BODY = 14.0f;
inline constexpr float MONO = 13.5f;
inline constexpr float BUTTON = 14.0f;
inline constexpr float HEADING = 20.0f;
}  // namespace TextSize

// Sizes baked per family; a request for another size gets the nearest of these.
inline constexpr std::array<float, 14> PROPORTIONAL_SIZES = {9.0f,  10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f,
                                                             13.0f, 14.0f, 15.0f, 16.0f, 19.0f, 20.0f, 22.0f};
inline constexpr std::array<float, 14> MONO_SIZES = {10.5f, 11.0f, 12.0f, 12.5f, 13.0f, 13.5f, 14.0f,
                                                     15.0f, 16.0f, 17.0f, 18.0f, 20.0f, 28.0f, 30.0f};

// Glyph ranges of every font, zero-terminated; static, so it outlives every atlas build.
const ImWchar* glyph_ranges();

// Adds the program's fonts to `atlas` unless they are there already; call outside a frame, before the
// atlas is built. Returns false when they were there already.
bool install_fonts(ImFontAtlas* atlas);

// The baked font of the current context nearest to `size`; null before install_fonts.
ImFont* font(Family family, float size);

}  // namespace kyb_wom::app
