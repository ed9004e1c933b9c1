// Which frames must be drawn, and where: the draw data of real ImGui frames, compared as the shell compares
// them before it draws.

#include "app/shell/damage.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace kyb_wom::app::shell {
namespace {

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 30.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame: a window with a label, a bar `bar_px` wide and a picture of texture 7; its picture as drawn.
    Picture frame(float bar_px, const char* label = "Periodo", bool picture_last = true) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
        const auto picture = [] { ImGui::Image(reinterpret_cast<ImTextureID>(std::uintptr_t{7}), ImVec2(200, 100)); };
        if (!picture_last) picture();
        ImGui::TextUnformatted(label);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddDrawCmd();
        dl->AddRectFilled(ImVec2(10, 500), ImVec2(10 + bar_px, 520), IM_COL32(200, 100, 0, 255));
        dl->AddDrawCmd();
        if (picture_last) picture();
        ImGui::End();
        if (second_window) {
            ImGui::SetNextWindowPos(ImVec2(300, 300));
            ImGui::Begin("second", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::TextUnformatted("Finestra");
            ImGui::End();
        }
        ImGui::Render();
        const TextureVersion version = [this](ImTextureID id) {
            return versions[reinterpret_cast<std::uintptr_t>(id)];
        };
        Picture fresh = picture_of(*ImGui::GetDrawData(), clear, version);
        if (memo) {
            const Picture remembered = memo->picture_of(*ImGui::GetDrawData(), clear, version);
            EXPECT_TRUE(remembered == fresh) << "a remembered list gave other parts than the list itself";
        }
        return fresh;
    }

    std::array<float, 4> clear{0.1f, 0.1f, 0.2f, 1.0f};
    std::map<std::uintptr_t, std::uint64_t> versions;
    bool second_window = false;
    std::optional<PictureMemo> memo;  // when set, every frame's picture is also found through it

private:
    ImGuiContext* context_ = nullptr;
};

bool inside(const Rect& r, const Rect& outer) {
    return r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1;
}

TEST_F(Frames, AnUnchangedFrameNeedsNoDrawing) {
    const Picture first = frame(100);
    EXPECT_TRUE(changed_areas(first, frame(100)).empty());
    EXPECT_TRUE(changed_areas(frame(100), frame(100)).empty());
}

TEST_F(Frames, AGrowingBarIsDrawnAloneAndOnlyAroundItself) {
    const Picture before = frame(100);
    const auto areas = changed_areas(before, frame(101));
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(inside(areas[0], Rect{8, 498, 113, 522}))
        << areas[0].x0 << " " << areas[0].y0 << " " << areas[0].x1 << " " << areas[0].y1;
}

TEST_F(Frames, ANewTextureVersionRedrawsThePictureThatShowsIt) {
    const Picture before = frame(100);
    versions[7] = 2;
    const auto areas = changed_areas(before, frame(100));
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_GE(areas[0].area(), 200.0f * 100.0f);
    EXPECT_LT(areas[0].area(), 800.0f * 600.0f / 2);
}

TEST_F(Frames, ChangesOfTheWholeTargetRedrawEverything) {
    const Rect screen{0, 0, 800, 600};
    const Picture before = frame(100);
    clear[0] = 0.2f;  // a new theme's background
    EXPECT_EQ(changed_areas(before, frame(100)), (std::vector<Rect>{screen}));
    const Picture themed = frame(100);
    ImGui::GetIO().DisplaySize = ImVec2(900, 600);  // a resized window
    EXPECT_EQ(changed_areas(themed, frame(100)), (std::vector<Rect>{Rect{0, 0, 900, 600}}));
}

TEST_F(Frames, RememberedListsGiveThePictureFoundAfresh) {
    memo.emplace();
    frame(100);
    frame(100);       // every list as it was
    frame(101);       // the same sizes, other vertices
    versions[7] = 2;  // the same bytes, a new texture version
    frame(101);
    frame(101, "Periodo 2");  // more vertices
    second_window = true;     // a list more
    frame(101, "Periodo 2");
    second_window = false;
    frame(101, "Periodo 2");
    clear[0] = 0.2f;
    frame(101);
    ImGui::GetIO().DisplaySize = ImVec2(900, 600);
    frame(101);
    frame(101);
}

// Two overlapping squares, each its own draw command: which one lies on top.
Picture overlapping(bool red_on_top) {
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const std::function<void()> red = [dl] {
        dl->AddRectFilled(ImVec2(100, 100), ImVec2(200, 200), IM_COL32(255, 0, 0, 255));
    };
    const std::function<void()> blue = [dl] {
        dl->AddRectFilled(ImVec2(150, 150), ImVec2(250, 250), IM_COL32(0, 0, 255, 255));
    };
    (red_on_top ? blue : red)();
    dl->AddDrawCmd();
    (red_on_top ? red : blue)();
    ImGui::Render();
    return picture_of(*ImGui::GetDrawData(), {0, 0, 0, 1}, {});
}

TEST_F(Frames, TheSamePartsDrawnInAnotherOrderRedrawEverything) {
    const Picture before = overlapping(false);
    EXPECT_TRUE(changed_areas(before, overlapping(false)).empty());
    EXPECT_EQ(changed_areas(before, overlapping(true)), (std::vector<Rect>{Rect{0, 0, 800, 600}}));
}

TEST(Areas, NearAreasJoinAndFarOnesStayApart) {
    const Rect top{0, 0, 800, 20}, bottom{0, 580, 800, 600}, beside{0, 20, 800, 30};
    EXPECT_EQ(merged({top, bottom}).size(), 2u);
    EXPECT_EQ(merged({top, beside}), (std::vector<Rect>{Rect{0, 0, 800, 30}}));
    std::vector<Rect> many;
    for (int i = 0; i < 9; ++i) many.push_back(Rect{0, i * 60.0f, 10, i * 60.0f + 5});
    EXPECT_LE(merged(many).size(), 4u);

    // Past four areas the nearest ones join: two thin strips far apart are not joined across the window.
    const std::vector<Rect> five = {top, bottom, Rect{0, 100, 10, 110}, Rect{0, 120, 10, 130}, Rect{0, 140, 10, 150}};
    float drawn = 0;
    for (const Rect& r : merged(five)) drawn += r.area();
    EXPECT_LT(drawn, 800 * 60) << "not the window between the two strips";

    // A bar's slice a little above a large card: the strip between them is not drawn for the slice's sake.
    const Rect card{14, 150, 1166, 508}, slice{846, 86, 910, 112};
    EXPECT_EQ(merged({card, slice}), (std::vector<Rect>{card, slice}));
}

TEST(Areas, ApartAreasShareOnePassAndASmallBoxOneCopy) {
    const Rect screen{0, 0, 1600, 1000};
    const Rect slice{78, 86, 142, 112}, text{1102, 86, 1166, 112}, clock{1300, 10, 1475, 52}, corner{1500, 900, 1600, 1000};
    EXPECT_FALSE(overlap(std::vector<Rect>{slice, text, clock}));
    EXPECT_TRUE(overlap(std::vector<Rect>{slice, Rect{140, 100, 200, 120}}));
    EXPECT_FALSE(overlap(std::vector<Rect>{slice, Rect{142, 86, 200, 112}})) << "touching edges share no pixel";

    EXPECT_EQ(copies({slice}, screen), (std::vector<Rect>{slice}));
    EXPECT_EQ(copies({slice, text, clock}, screen), (std::vector<Rect>{Rect{78, 10, 1475, 112}}));
    EXPECT_EQ(copies({slice, corner}, screen), (std::vector<Rect>{slice, corner})) << "the box would be most of it";
}

// An ImGui context for a frame drawn by hand, 800 × 600, its font atlas built.
ImGuiContext* drawing_context() {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return ctx;
}

TEST(Areas, APassHoldsOnlyTheTrianglesOfItsArea) {
    ImGuiContext* ctx = drawing_context();
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(ImVec2(10, 10), ImVec2(20, 20), IM_COL32_WHITE);
    dl->AddRectFilled(ImVec2(500, 500), ImVec2(520, 520), IM_COL32_WHITE);
    dl->PushClipRect(ImVec2(600, 0), ImVec2(800, 600));  // a command of its own
    dl->AddRectFilled(ImVec2(600, 10), ImVec2(700, 90), IM_COL32_WHITE);
    dl->PopClipRect();
    ImGui::Render();
    ImDrawData& all = *ImGui::GetDrawData();
    {
        AreaPasses passes(all);
        const ImDrawData& near = passes.narrowed(Rect{0, 0, 100, 100});
        ASSERT_EQ(near.CmdListsCount, 1);
        EXPECT_EQ(near.TotalIdxCount, 6);  // one rectangle: two triangles
        EXPECT_EQ(near.TotalVtxCount, 4);
        EXPECT_EQ(near.CmdLists[0]->CmdBuffer[0].ClipRect.z, 100.0f);
        EXPECT_EQ(passes.narrowed(Rect{300, 300, 310, 310}).CmdListsCount, 0);
    }
    {
        // Given the frame's picture, commands whose bounds miss an area are passed over; the passes are the same.
        const Picture picture = picture_of(all, {0, 0, 0, 1}, nullptr);
        AreaPasses plain(all), bounded(all, &picture);
        for (const Rect& r : {Rect{0, 0, 100, 100}, Rect{300, 300, 310, 310}, Rect{590, 0, 800, 100},
                              Rect{0, 0, 800, 600}}) {
            const ImDrawData& a = plain.narrowed(r);
            const ImDrawData& b = bounded.narrowed(r);
            ASSERT_EQ(a.CmdListsCount, b.CmdListsCount);
            EXPECT_EQ(a.TotalIdxCount, b.TotalIdxCount);
            EXPECT_EQ(a.TotalVtxCount, b.TotalVtxCount);
            for (int n = 0; n < a.CmdListsCount; ++n) {
                ASSERT_EQ(a.CmdLists[n]->CmdBuffer.Size, b.CmdLists[n]->CmdBuffer.Size);
                for (int c = 0; c < a.CmdLists[n]->CmdBuffer.Size; ++c) {
                    const ImVec4 ca = a.CmdLists[n]->CmdBuffer[c].ClipRect, cb = b.CmdLists[n]->CmdBuffer[c].ClipRect;
                    EXPECT_TRUE(ca.x == cb.x && ca.y == cb.y && ca.z == cb.z && ca.w == cb.w);
                }
            }
        }
        EXPECT_EQ(bounded.narrowed(Rect{590, 0, 800, 100}).TotalIdxCount, 6) << "only the clipped rectangle";

        // Two areas in one pass: each one's commands, clipped to it, one after the other.
        const std::vector<Rect> both = {Rect{0, 0, 100, 100}, Rect{590, 0, 800, 100}};
        const ImDrawData& one_pass = bounded.narrowed(both);
        ASSERT_EQ(one_pass.CmdListsCount, 1);
        EXPECT_EQ(one_pass.TotalIdxCount, 12);
        const ImVector<ImDrawCmd>& cmds = one_pass.CmdLists[0]->CmdBuffer;
        ASSERT_EQ(cmds.Size, 2);
        EXPECT_EQ(cmds[0].ClipRect.z, 100.0f);
        EXPECT_EQ(cmds[1].ClipRect.x, 600.0f);
        EXPECT_EQ(cmds[1].ClipRect.y, 0.0f);
        EXPECT_EQ(cmds[1].IdxOffset, 6u);
    }
    EXPECT_EQ(all.TotalIdxCount, 18) << "the frame's own draw data is left as it was";
    ImGui::DestroyContext(ctx);
}

// A pass is drawn from one list: commands of several lists that share texture and clip rectangle once
// narrowed become one draw call, in their order; past what 16-bit indices address, a further list begins.
TEST(Areas, APassIsOneListAndCommandsAlikeAreOneDrawCall) {
    ImGuiContext* ctx = drawing_context();
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::NewFrame();
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    ImDrawList* front = ImGui::GetForegroundDrawList();
    back->AddRectFilled(ImVec2(10, 10), ImVec2(60, 60), IM_COL32(0, 0, 255, 255));
    front->AddRectFilled(ImVec2(20, 20), ImVec2(40, 40), IM_COL32(255, 0, 0, 128));
    // Enough small squares over the right half that its pass outgrows one list's indices.
    constexpr int SQUARES = 20000;
    for (int i = 0; i < SQUARES; ++i) {
        const float x = 400.0f + static_cast<float>(i % 200) * 2.0f, y = 100.0f + static_cast<float>(i / 200) * 2.0f;
        back->AddRectFilled(ImVec2(x, y), ImVec2(x + 1.0f, y + 1.0f), IM_COL32_WHITE);
    }
    ImGui::Render();
    const ImDrawData& all = *ImGui::GetDrawData();
    AreaPasses passes(all);

    const ImDrawData& corner = passes.narrowed(Rect{0, 0, 100, 100});
    ASSERT_EQ(corner.CmdListsCount, 1);
    ASSERT_EQ(corner.CmdLists[0]->CmdBuffer.Size, 1) << "two lists' rectangles, one draw call";
    EXPECT_EQ(corner.CmdLists[0]->CmdBuffer[0].ElemCount, 12u);
    EXPECT_EQ(corner.CmdLists[0]->VtxBuffer[4].col, IM_COL32(255, 0, 0, 128)) << "the front list's after the back's";

    const ImDrawData& right = passes.narrowed(Rect{390, 90, 800, 310});
    ASSERT_EQ(right.CmdListsCount, 2);
    EXPECT_EQ(right.TotalIdxCount, SQUARES * 6);
    EXPECT_GE(right.TotalVtxCount, SQUARES * 4);
    EXPECT_LE(right.TotalVtxCount, SQUARES * 4 + 2) << "a square cut by the new list has its corners twice";
    for (int n = 0; n < right.CmdListsCount; ++n) {
        const ImDrawList& list = *right.CmdLists[n];
        EXPECT_LE(list.VtxBuffer.Size, 65536);
        unsigned elems = 0;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            EXPECT_EQ(cmd.IdxOffset, elems);
            elems += cmd.ElemCount;
        }
        EXPECT_EQ(elems, static_cast<unsigned>(list.IdxBuffer.Size));
        for (const ImDrawIdx i : list.IdxBuffer) ASSERT_LT(i, list.VtxBuffer.Size);
    }
    ImGui::DestroyContext(ctx);
}

void draw_unblended(const ImDrawList*, const ImDrawCmd*) {}

bool overlapping(const std::vector<Piece>& pieces) {
    std::vector<Rect> areas;
    for (const Piece& p : pieces) areas.push_back(p.area);
    return overlap(areas);
}

float total_area(const std::vector<Piece>& pieces) {
    float a = 0.0f;
    for (const Piece& p : pieces) a += p.area.area();
    return a;
}

// A card as the station draws its waterfall: a panel's fill, a rounded card, a solid strip, the picture drawn
// without blending, and a see-through mark over the picture.
TEST(Areas, AnOpaqueRectangleHidesWhatWasDrawnBeneathIt) {
    ImGuiContext* ctx = drawing_context();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(10, 14, 28, 255));
    dl->AddRectFilled(ImVec2(20, 20), ImVec2(380, 280), IM_COL32(20, 28, 50, 255), 8.0f);
    dl->AddRectFilled(ImVec2(40, 40), ImVec2(360, 90), IM_COL32(8, 12, 26, 255));
    dl->AddRectFilled(ImVec2(500, 40), ImVec2(700, 200), IM_COL32(255, 255, 255, 128));  // see-through
    dl->AddCallback(draw_unblended, nullptr);
    dl->AddImage(reinterpret_cast<ImTextureID>(std::uintptr_t{7}), ImVec2(40, 100), ImVec2(360, 260));
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    dl->AddRectFilled(ImVec2(50, 120), ImVec2(90, 140), IM_COL32(255, 255, 255, 90));
    ImGui::Render();
    const ImDrawData& all = *ImGui::GetDrawData();
    const Picture picture = picture_of(all, {0, 0, 0, 1}, nullptr);
    AreaPasses passes(all, &picture);
    const Opacity opacity{io.Fonts->TexID, io.Fonts->TexUvWhitePixel, draw_unblended};

    const Rect card{0, 0, 400, 300};
    const std::vector<Piece> pieces = passes.pieces(std::span<const Rect>(&card, 1), opacity);
    EXPECT_FALSE(overlapping(pieces));
    EXPECT_EQ(total_area(pieces), card.area()) << "the pieces make up the area";
    const auto piece_at = [&](const Rect& r) -> const Piece* {
        for (const Piece& p : pieces)
            if (p.area == r) return &p;
        return nullptr;
    };
    const Piece* picture_piece = piece_at(Rect{40, 100, 360, 260});
    ASSERT_NE(picture_piece, nullptr) << "the picture, drawn without blending, hides all beneath it";
    EXPECT_TRUE(picture_piece->covered);
    const ImDrawData& under_picture = passes.narrowed(std::span<const Piece>(picture_piece, 1));
    EXPECT_EQ(under_picture.TotalIdxCount, 12) << "the picture and the mark over it, nothing of the card";
    const Piece* strip = piece_at(Rect{40, 40, 360, 90});
    ASSERT_NE(strip, nullptr) << "a solid rectangle hides the card and the panel beneath it";
    EXPECT_TRUE(strip->covered);
    EXPECT_EQ(passes.narrowed(std::span<const Piece>(strip, 1)).TotalIdxCount, 6);
    for (const Piece& p : pieces)
        if (&p != picture_piece && &p != strip) {
            EXPECT_EQ(p.start, PassStart{}) << "around them all is drawn";
        }

    // The panel's fill hides nothing, but fills what lies on it alone: no clearing there. What is seen
    // through is no cover.
    const Rect panel_only{0, 0, 400, 20}, through{480, 20, 720, 220};
    EXPECT_EQ(passes.pieces(std::span<const Rect>(&panel_only, 1), opacity),
              (std::vector<Piece>{Piece{panel_only, PassStart{}, true}}));
    EXPECT_EQ(passes.pieces(std::span<const Rect>(&through, 1), opacity),
              (std::vector<Piece>{Piece{through, PassStart{}, false}}));
    // Without a picture of the frame, the same cut; a small area stays whole.
    AreaPasses unbounded(all);
    EXPECT_NE(unbounded.pieces(std::span<const Rect>(&card, 1), opacity).size(), 1u);
    const Rect small{30, 30, 130, 130};
    EXPECT_EQ(passes.pieces(std::span<const Rect>(&small, 1), opacity).size(), 1u);
    // Within the strip, it is the last rectangle to fill the area that drawing starts from.
    const Rect in_strip{100, 50, 200, 80};
    EXPECT_EQ(passes.pieces(std::span<const Rect>(&in_strip, 1), opacity),
              (std::vector<Piece>{Piece{in_strip, strip->start, true}}));
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace kyb_wom::app::shell
