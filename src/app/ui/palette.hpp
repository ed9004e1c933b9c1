#pragma once
// The two looks of the program: the light-theme flag, the palette colours and the colour arithmetic.
// Colours are kept premultiplied (as the drawing rules give them); ImGui 1.86 blends straight alpha, so every
// colour goes through `to_imgui` on its way to a draw call.

#include <imgui.h>

#include <cstdint>

namespace kyb_wom::app {

// A GUI colour, one byte per channel, premultiplied alpha.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    bool operator==(const Color&) const = default;
};

// True while the light look is in force. Written only by the frame loop's theme step, on the GUI thread.
extern bool LIGHT;

// An opaque colour from 0xRRGGBB.
constexpr Color rgb(std::uint32_t hex) {
    return Color{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                 static_cast<std::uint8_t>(hex), 255};
}

// The colour of the current look out of a (dark, light) pair, as given.
inline Color pick(Color dark, Color light) { return LIGHT ? light : dark; }

// Palette colours of the current look.
Color BG();
Color TEXT();
Color MUTED();
Color ACCENT();
Color GREEN();
Color AMBER();
Color RED();
Color VIOLET();
Color CARD2();
Color INPUT();
Color BORDER();

// The light colour in the light look, else the dark one, forced opaque.
Color tone(Color dark, Color light);
// White (dark look) or black (light look) at alpha `a`.
Color glass(std::uint8_t a);
// Every channel, alpha included, times `f`, rounded and clamped: a translucent premultiplied colour.
Color scale(Color c, float f);

// The same colour as ImGui wants it: straight alpha, packed.
ImU32 to_imgui(Color c);
ImVec4 to_imgui_vec4(Color c);

}  // namespace kyb_wom::app
