/*
 * Draws the interface kit's frames, rows, choices, fonts, moon and fields without a screen and
 * checks the geometry, colours and values that result. Most tests draw through in_window, which
 * gives them one frame in a borderless window at the origin, so that positions can be written as
 * plain numbers. Some compare returned rectangles, others read the finished draw list, where the
 * order of the indices tells what lies on top. The choice test sends its input through click,
 * which only takes effect in the frame drawn after it.
 */
#include "app/ui/ui_kit.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/fonts.hpp"
#include "app/ui/theme.hpp"
#include "support/headless.hpp"

namespace kyb_wom::app::ui {
namespace {

using testing::Headless;

// Runs `body` inside a plain window of one frame.
template <typename Body>
void in_window(Headless& gui, Body&& body) {
    gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        // Without title bar and scroll bars nothing but the body takes room. The name matters too:
        // the draw list search and click look the window up as "test".
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

TEST(UiFrame, BackgroundFitsTheContentPlusMarginsAndStroke) {
    Headless gui;
    std::pair<ImVec2, ImVec2> outer, inner_frame;
    ImVec2 content_at;
    in_window(gui, [&] {
        ImGui::SetCursorScreenPos(ImVec2(100, 50));
        FrameStyle s;
        s.fill = rgb(0x141c32);
        s.stroke = rgb(0x283454);
        s.stroke_width = 1.0f;
        s.radius = 12.0f;
        // The order is left, right, top, bottom. Content therefore starts at x = 100 + 1 + 10 =
        // 111 and y = 50 + 1 + 5 = 56, stroke included.
        s.inner = Margin{10, 20, 5, 7};
        begin_frame(s);
        content_at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(120, 40));
        outer = end_frame();
        // An empty frame with a minimum content size still takes that room.
        FrameStyle fixed = card_frame();
        // The minimum applies to the content alone: the card's own margins and stroke add 26 in
        // each direction, which gives 326 by 126.
        fixed.min_content = ImVec2(300, 100);
        begin_frame(fixed);
        inner_frame = end_frame();
    });
    EXPECT_EQ(content_at.x, 111.0f);
    EXPECT_EQ(content_at.y, 56.0f);
    EXPECT_EQ(outer.first.x, 100.0f);
    EXPECT_EQ(outer.first.y, 50.0f);
    // The right edge is 252: start, stroke, left margin, content, right margin and stroke. The
    // bottom edge follows the same way and is 104.
    EXPECT_EQ(outer.second.x, 100.0f + 1 + 10 + 120 + 20 + 1);
    EXPECT_EQ(outer.second.y, 50.0f + 1 + 5 + 40 + 7 + 1);
    EXPECT_EQ(inner_frame.second.x - inner_frame.first.x, 326.0f);
    EXPECT_EQ(inner_frame.second.y - inner_frame.first.y, 126.0f);
}

TEST(UiFrame, NestedFramesPaintEachBackgroundBehindItsContent) {
    Headless gui;
    in_window(gui, [&] {
        FrameStyle outer = card_frame();
        begin_frame(outer);
        badge("20 m  ·  USB", VIOLET());
        ImGui::Dummy(ImVec2(50, 10));
        end_frame();
    });
    // In drawing order (the index buffer) the outer fill comes before the badge's fill, which comes before
    // the badge's text.
    const ImDrawList* dl = nullptr;
    for (int i = 0; i < Headless::draw_data()->CmdListsCount; ++i)
        if (std::string_view(Headless::draw_data()->CmdLists[i]->_OwnerName) == "test")
            dl = Headless::draw_data()->CmdLists[i];
    ASSERT_NE(dl, nullptr);
    // The three parts are told apart by colour alone, so the test works only while card fill, pill
    // fill and text colour differ.
    const ImU32 card = to_imgui(card_fill()), pill = to_imgui(scale(VIOLET(), 0.18f)), text = to_imgui(VIOLET());
    int first_card = -1, first_pill = -1, first_text = -1;
    // Walks the indices because a vertex's place in its buffer only tells when it was written, not
    // when it is painted.
    for (int i = 0; i < dl->IdxBuffer.Size; ++i) {
        const ImU32 c = dl->VtxBuffer[dl->IdxBuffer[i]].col;
        if (c == card && first_card < 0) first_card = i;
        if (c == pill && first_pill < 0) first_pill = i;
        if (c == text && first_text < 0) first_text = i;
    }
    // A colour that was not found leaves -1, which would pass the "less than" checks below, so all
    // three must be found first.
    ASSERT_GE(first_card, 0);
    ASSERT_GE(first_pill, 0);
    ASSERT_GE(first_text, 0);
    EXPECT_LT(first_card, first_pill);
    EXPECT_LT(first_pill, first_text);
}

TEST(UiRow, PlacesFromEitherSideCentredVertically) {
    // An area 60 high with a gap of 8. The first item, 20 high, is centred at y = (60 - 20) / 2 =
    // 20.
    Row ltr(ImVec2(0, 0), ImVec2(500, 60), Row::Dir::LeftToRight, 8.0f);
    Headless gui;
    std::vector<ImVec2> got;
    in_window(gui, [&] {
        got.push_back(ltr.place(ImVec2(50, 20)));
        // The extra space adds to the regular gap instead of replacing it: the next item starts at
        // 50 + 8 + 14 = 72.
        ltr.space(14.0f);
        got.push_back(ltr.place(ImVec2(30, 60)));
        // From the right the first item ends at 500 and so starts at 400. The centre line is y =
        // 120, which puts an item 10 high at 115.
        Row rtl(ImVec2(0, 100), ImVec2(500, 140), Row::Dir::RightToLeft, 6.0f);
        got.push_back(rtl.place(ImVec2(100, 10)));
        got.push_back(rtl.place(ImVec2(40, 40)));
        // The end of the room still free has the gap after the last item already taken off: 354 -
        // 6 = 348.
        got.push_back(rtl.free_max());
    });
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].x, 0.0f);
    EXPECT_EQ(got[0].y, 20.0f);
    EXPECT_EQ(got[1].x, 50.0f + 8 + 14);
    EXPECT_EQ(got[1].y, 0.0f);
    EXPECT_EQ(got[2].x, 400.0f);
    EXPECT_EQ(got[2].y, 115.0f);
    EXPECT_EQ(got[3].x, 500.0f - 100 - 6 - 40);
    EXPECT_EQ(got[4].x, 500.0f - 100 - 6 - 40 - 6);
}

TEST(UiChoice, FaceIsTheMatchingLabelElseTheFirst) {
    const std::vector<ChoiceOption> options = {{0, "Auto"}, {7, "7"}, {8, "8"}};
    EXPECT_EQ(choice_face(8, options), "8");
    EXPECT_EQ(choice_face(0, options), "Auto");
    EXPECT_EQ(choice_face(9, options), "Auto");
    // With the same value listed twice, the earlier label wins.
    const std::vector<ChoiceOption> twice = {{1, "uno"}, {1, "due"}};
    EXPECT_EQ(choice_face(1, twice), "uno");
}

// The widget of `path` (labels and ids on the way to it) in the window `window`, clicked in the next frame.
void click(const char* window, std::initializer_list<std::string_view> path) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    // A failed assertion in a helper only leaves the helper, so the calling test carries on after
    // it.
    ASSERT_NE(w, nullptr) << window;
    ImGuiID id = w->ID;
    // Each part is hashed with the id so far as its seed, as ImGui's id stack does. The path must
    // list the pushed ids in order, from the window down to the widget.
    for (std::string_view part : path) id = ImHashStr(part.data(), part.size(), id);
    // Only a request: ImGui takes it up at the start of the next frame, so a draw has to follow.
    GImGui->NavNextActivateId = id;
    GImGui->NavNextActivateFlags = ImGuiActivateFlags_None;
}

TEST(UiChoice, AValueOutsideTheOptionsIsKeptUntilPicked) {
    Headless gui;
    std::uint8_t value = 42;
    const std::vector<ChoiceOption> options = {{0, "Nessuno"}, {1, "Hardware"}};
    const auto draw = [&] { in_window(gui, [&] { choice_u8("handshake", "HANDSHAKE", value, options); }); };
    // The window must have been drawn once before click can find it by name.
    draw();
    click("test", {"handshake", "##choice"});
    draw();  // the list opens
    draw();
    // ImGui names combo popups by their nesting depth, and this is the name of the outermost one.
    ASSERT_NE(ImGui::FindWindowByName("##Combo_00"), nullptr);
    EXPECT_TRUE(ImGui::FindWindowByName("##Combo_00")->Active) << "the list is open";
    EXPECT_EQ(value, 42) << "showing the face and opening the list change nothing";
    click("##Combo_00", {"Hardware"});
    draw();
    EXPECT_EQ(value, 1);
}

TEST(Fonts, EverySizeAndSymbolIsBaked) {
    Headless gui;
    const char32_t symbols[] = {U'à', U'è', U'é', U'ì', U'ò', U'ù', U'À', U'È', U'·', U'—', U'…', U'°', U'▶', U'■',
                                U'♪', U'☀', U'✓', U'✔', U'✗', U'✖', U'●', U'→', U'▼', U'−', U'–', U'•', U'›', U'«',
                                // what an operator may type into a comment or a name
                                U'€', U'§', U'¿', U'ß', U'ÿ', U'ł', U'Œ', U'ş', U'‰', U'′', U'″', U'„', U'‡', U'‼',
                                U'⁄', U'\u2009'};
    auto check = [&](Family family, float size) {
        ImFont* f = font(family, size);
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->FontSize, size);
        for (char32_t c : symbols)
            EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << (family == Family::Mono ? "mono " : "sans ") << size << " U+" << std::hex << unsigned(c);
    };
    for (float s : PROPORTIONAL_SIZES) check(Family::Proportional, s);
    for (float s : MONO_SIZES) check(Family::Mono, s);
    // A size between the baked ones gets an existing font, here the one of 14 for 13.9, and not a
    // new one.
    EXPECT_EQ(font(Family::Proportional, 13.9f), font(Family::Proportional, 14.0f));
    // Nothing else may sit in the atlas: one font for each listed size of the two families.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, static_cast<int>(PROPORTIONAL_SIZES.size() + MONO_SIZES.size()));
}

// The colour that the triangles of `dl` from vertex `first` on leave on top at `p` (0 where none covers it).
ImU32 colour_at(const ImDrawList& dl, int first, ImVec2 p) {
    // A cross product whose sign tells on which side of the line from a to b the point c lies,
    // with 0 on the line itself.
    auto side = [](ImVec2 a, ImVec2 b, ImVec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    ImU32 top = 0;
    for (int i = 0; i + 2 < dl.IdxBuffer.Size; i += 3) {
        const ImDrawVert& a = dl.VtxBuffer[dl.IdxBuffer[i]];
        const ImDrawVert& b = dl.VtxBuffer[dl.IdxBuffer[i + 1]];
        const ImDrawVert& c = dl.VtxBuffer[dl.IdxBuffer[i + 2]];
        // Leaves out what was in the list before the shape, such as the window's background.
        if (static_cast<int>(dl.IdxBuffer[i]) < first) continue;
        const float s1 = side(a.pos, b.pos, p), s2 = side(b.pos, c.pos, p), s3 = side(c.pos, a.pos, p);
        // Both windings are accepted, and a point on an edge counts as inside.
        const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
        // Triangles with differing vertex colours, such as the soft fringe of anti-aliased edges,
        // are passed over. A later triangle overwrites an earlier one, just as it would on screen.
        if (inside && a.col == b.col && b.col == c.col) top = a.col;
    }
    return top;
}

TEST(Moon, IsACrescentOpenToTheUpperRight) {
    Headless gui;
    const ImVec2 centre(100, 100);
    const float r = 8.0f;
    // With y growing downwards and a radius of 8, the lit points lie at (94.4, 100) and (100,
    // 106), the dark ones at (103.2, 97.6) and (100, 96).
    struct Probe {
        ImVec2 at;
        bool lit;
    } probes[] = {
        {{centre.x - 0.7f * r, centre.y}, true},              // the lit limb on the left
        {{centre.x, centre.y + 0.75f * r}, true},             // and below
        {{centre.x + 0.4f * r, centre.y - 0.3f * r}, false},  // the shadowed part
        {{centre.x, centre.y - 0.5f * r}, false},
    };
    // The dark part is expected to be painted in the second colour, so a hole there, which reads
    // as 0, would fail.
    const ImU32 lit = to_imgui(AMBER()), dark = to_imgui(CARD2());
    in_window(gui, [&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int first = dl->VtxBuffer.Size;
        draw_moon(dl, centre, r, AMBER(), CARD2());
        for (const Probe& p : probes)
            EXPECT_EQ(colour_at(*dl, first, p.at), p.lit ? lit : dark) << p.at.x << "," << p.at.y;
        EXPECT_EQ(colour_at(*dl, first, ImVec2(centre.x - 1.2f * r, centre.y)), 0u) << "nothing left of the disc";
    });
}

// Glyphs are the textured quads of the draw list that are not outlines (ImGui draws those from the atlas too);
// everything else uses the atlas's white pixel.
struct Drawn {
    ImRect glyphs;  // visible text
    ImRect grab;    // the slider's knob
};
Drawn drawn(const ImDrawList& dl, int from) {
    // Both boxes start inside out, so the first point added sets all four sides. A box that got no
    // point keeps a negative width.
    Drawn d{ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX)};
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    // The colours come from the current style, so a call has to happen under the same style as the
    // drawing.
    const ImU32 grab = ImGui::GetColorU32(ImGuiCol_SliderGrab), outline = ImGui::GetColorU32(ImGuiCol_Border);
    for (int i = from; i < dl.VtxBuffer.Size; ++i) {
        const ImDrawVert& v = dl.VtxBuffer[i];
        const bool glyph = v.uv.x != white.x || v.uv.y != white.y;
        if (glyph && v.col != outline && (v.col & IM_COL32_A_MASK) != 0) d.glyphs.Add(v.pos);
        if (!glyph && v.col == grab) d.grab.Add(v.pos);
    }
    return d;
}

TEST(UiFields, TheSliderKnobCoversNoTextAndAHintIsNeverCut) {
    Headless gui;
    setup_style();  // the program's paddings
    Drawn slider{};
    float field_w = 0.0f, hint_w = 0.0f;
    std::string empty;
    float gain = 0.0f;  // the knob in the middle, where the value would be written
    // Measured inside the frame, since the text size depends on the current font and the item size
    // on the widget drawn just before.
    in_window(gui, [&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int before = dl->VtxBuffer.Size;
        slider_db("##gain", gain, -30.0f, 30.0f, 260.0f);
        slider = drawn(*dl, before);
        // The field is asked for at 130 points but must grow if its hint with the padding on both
        // sides needs more.
        text_field("##stream", empty, 130.0f, "qualsiasi (es. Stream1)");
        field_w = ImGui::GetItemRectSize().x;
        hint_w = ImGui::CalcTextSize("qualsiasi (es. Stream1)").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    });
    // An empty box overlaps nothing, so without these two checks the overlap test could pass with
    // no knob or no text drawn.
    ASSERT_GT(slider.grab.GetWidth(), 0.0f) << "the knob is drawn";
    ASSERT_GT(slider.glyphs.GetWidth(), 0.0f) << "the value is written";
    EXPECT_FALSE(slider.glyphs.Overlaps(slider.grab)) << "the value lies beside the knob, not under it";
    EXPECT_GE(field_w, hint_w) << "the field holds its whole hint";
}

}  // namespace
}  // namespace kyb_wom::app::ui
