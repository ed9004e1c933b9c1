/*
 * Picks each palette colour by the LIGHT flag at call time, so a change of look shows at the next
 * call and a stored Color goes stale. Arithmetic stays in premultiplied bytes; the conversion to
 * straight alpha comes last, on the way to ImGui.
 */
#include "app/ui/palette.hpp"

#include <algorithm>
#include <cmath>

namespace kyb_wom::app {

bool LIGHT = false;

namespace {
// One byte of a colour times a factor, as the drawing rules round it.
std::uint8_t scale_byte(std::uint8_t v, float f) {
    // Adding 0.5 makes the truncating cast round to nearest: 59 × 0.6 = 35.4 becomes 35.9, then
    // 35.
    const float x = static_cast<float>(v) * f + 0.5f;
    // Written as a negation so that NaN also gives 0; casting NaN or an out-of-range float to a
    // byte is undefined.
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<std::uint8_t>(x);
}
}  // namespace

Color BG() { return pick(rgb(0x0a0e1c), rgb(0xecf0f7)); }
Color TEXT() { return pick(rgb(0xdee6f6), rgb(0x161e32)); }
Color MUTED() { return pick(rgb(0x8290b2), rgb(0x5c6884)); }
Color ACCENT() { return pick(rgb(0x3bd1ff), rgb(0x0080c4)); }
Color GREEN() { return pick(rgb(0x3ddc97), rgb(0x108c58)); }
Color AMBER() { return pick(rgb(0xffc857), rgb(0xb07000)); }
Color RED() { return pick(rgb(0xff5c7a), rgb(0xd0284a)); }
Color VIOLET() { return pick(rgb(0x9b7bff), rgb(0x684ed2)); }
Color CARD2() { return pick(rgb(0x1a243e), rgb(0xe6ebf5)); }
Color INPUT() { return pick(rgb(0x0c1222), rgb(0xf6f8fc)); }
Color BORDER() { return pick(rgb(0x283454), rgb(0xc6cfe1)); }

Color tone(Color dark, Color light) {
    Color c = LIGHT ? light : dark;
    c.a = 255;
    return c;
}

// Premultiplied white at alpha a has a in every channel, while black keeps zeros.
Color glass(std::uint8_t a) { return LIGHT ? Color{0, 0, 0, a} : Color{a, a, a, a}; }

Color scale(Color c, float f) {
    return Color{scale_byte(c.r, f), scale_byte(c.g, f), scale_byte(c.b, f), scale_byte(c.a, f)};
}

namespace {
// Undoes the premultiplication of one channel; a channel above its alpha (not a valid premultiplied colour)
// saturates.
std::uint8_t unpremultiply(std::uint8_t v, std::uint8_t a) {
    // Guards the division below; a fully transparent colour has no hue to recover.
    if (a == 0) return 0;
    if (a == 255) return v;
    // Half the divisor is added to round to nearest: v = 60, a = 120 gives 15360 / 120 = 128.
    const unsigned x = (static_cast<unsigned>(v) * 255u + a / 2u) / a;
    return static_cast<std::uint8_t>(std::min(x, 255u));
}
}  // namespace

ImU32 to_imgui(Color c) {
    return IM_COL32(unpremultiply(c.r, c.a), unpremultiply(c.g, c.a), unpremultiply(c.b, c.a), c.a);
}

ImVec4 to_imgui_vec4(Color c) { return ImGui::ColorConvertU32ToFloat4(to_imgui(c)); }

}  // namespace kyb_wom::app
