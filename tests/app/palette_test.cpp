/*
 * Checks the colour helpers of the interface: scaling by an opacity, conversion for ImGui, and the
 * named colours of the dark and light looks. Colours are kept premultiplied, with the channels
 * already multiplied by alpha, and are turned back to straight alpha only for ImGui. The look is
 * one global flag read at each call, so the tests set LIGHT before asking for a colour that
 * depends on it.
 */
#include "app/ui/palette.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kyb_wom::app {
namespace {

// Leaves the dark look in place for the next test.
struct PaletteTest : ::testing::Test {
    void TearDown() override { LIGHT = false; }
};

// All four channels are scaled, alpha included: the accent 59, 209, 255 at 0.6 gives 35, 125, 153
// with alpha 153. Half of 255 is 127.5 and rounds up to 128; a factor above 1 stops at 255 in each
// channel.
TEST_F(PaletteTest, ScalingIsPremultipliedAndRounded) {
    LIGHT = false;
    EXPECT_EQ(scale(ACCENT(), 0.6f), (Color{35, 125, 153, 153}));
    EXPECT_EQ(scale(ACCENT(), 0.5f).a, 128);
    EXPECT_EQ(scale(RED(), 0.28f), (Color{71, 26, 34, 71}));
    EXPECT_EQ(scale(GREEN(), 0.0f), (Color{0, 0, 0, 0}));
    EXPECT_EQ(scale(GREEN(), 2.0f), (Color{122, 255, 255, 255}));
}

TEST_F(PaletteTest, ImGuiGetsStraightAlpha) {
    LIGHT = false;
    // The worked example goes back to the accent's own hue at 60 %.
    const ImU32 c = to_imgui(scale(ACCENT(), 0.6f));
    // 35 × 255 / 153 is 58.3, so the round trip loses one step from the accent's 59.
    EXPECT_EQ((c >> IM_COL32_R_SHIFT) & 0xff, 58u);
    EXPECT_EQ((c >> IM_COL32_G_SHIFT) & 0xff, 208u);
    EXPECT_EQ((c >> IM_COL32_B_SHIFT) & 0xff, 255u);
    EXPECT_EQ((c >> IM_COL32_A_SHIFT) & 0xff, 153u);
    EXPECT_EQ(to_imgui(rgb(0x0a0e1c)), IM_COL32(0x0a, 0x0e, 0x1c, 255));
    // With alpha 0 there is nothing to divide by, and the result is plain zero.
    EXPECT_EQ(to_imgui(Color{0, 0, 0, 0}), IM_COL32(0, 0, 0, 0));
    EXPECT_EQ(to_imgui(Color{14, 14, 14, 14}), IM_COL32(255, 255, 255, 14));
}

// Premultiplied white has its channels equal to its alpha, while black carries alpha alone.
TEST_F(PaletteTest, GlassIsWhiteInTheDarkAndBlackInTheLight) {
    struct Case {
        bool light;
        std::uint8_t a;
        Color want;
    };
    const std::vector<Case> cases = {
        {false, 0, {0, 0, 0, 0}},    {true, 0, {0, 0, 0, 0}},       {false, 255, {255, 255, 255, 255}},
        {true, 255, {0, 0, 0, 255}}, {false, 14, {14, 14, 14, 14}}, {true, 14, {0, 0, 0, 14}},
    };
    for (const auto& c : cases) {
        LIGHT = c.light;
        // The cast to int makes the alpha print as a number; a std::uint8_t would print as a
        // character.
        EXPECT_EQ(glass(c.a), c.want) << int(c.light) << " " << int(c.a);
    }
}

// The table holds the functions, not their results, so each call reads the flag afresh. The second
// dark pass would catch a colour remembered from the light one.
TEST_F(PaletteTest, EveryColourFollowsTheFlagAtOnce) {
    struct Entry {
        Color (*fn)();
        std::uint32_t dark, light;
    };
    const std::vector<Entry> table = {
        {BG, 0x0a0e1c, 0xecf0f7},     {TEXT, 0xdee6f6, 0x161e32},   {MUTED, 0x8290b2, 0x5c6884},
        {ACCENT, 0x3bd1ff, 0x0080c4}, {GREEN, 0x3ddc97, 0x108c58},  {AMBER, 0xffc857, 0xb07000},
        {RED, 0xff5c7a, 0xd0284a},    {VIOLET, 0x9b7bff, 0x684ed2}, {CARD2, 0x1a243e, 0xe6ebf5},
        {INPUT, 0x0c1222, 0xf6f8fc},  {BORDER, 0x283454, 0xc6cfe1},
    };
    for (bool light : {false, true, false}) {
        LIGHT = light;
        for (const auto& e : table) EXPECT_EQ(e.fn(), rgb(light ? e.light : e.dark));
    }
}

// The alpha passed in is replaced by 255 and the channels are left unscaled.
TEST_F(PaletteTest, ToneIsOpaqueAndPerLook) {
    const Color dark{10, 20, 30, 40}, light{50, 60, 70, 80};
    LIGHT = false;
    EXPECT_EQ(tone(dark, light), (Color{10, 20, 30, 255}));
    LIGHT = true;
    EXPECT_EQ(tone(dark, light), (Color{50, 60, 70, 255}));
}

}  // namespace
}  // namespace kyb_wom::app
