// The main window's five panels, the split of the central area and the period bar.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/kyb_app.hpp"
#include "app/ui/layout.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

struct PanelLook {
    const char* id;
    Rect rect;
    Color fill;
    bool outline;
    ui::Margin inner;
    bool scroll;
};

// The inner edge of an edge panel, where ImGui draws nothing of its own.
enum class Edge { None, Top, Bottom, Left };

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

Color header_fill() { return pick(rgb(0x0e1426), rgb(0xe0e7f3)); }

// Opens the panel's window and, inside its margins, the area its content is laid out in.
void begin_panel(const PanelLook& p) {
    ImGui::SetNextWindowPos(ImVec2(p.rect.x0, p.rect.y0));
    ImGui::SetNextWindowSize(ImVec2(p.rect.width(), p.rect.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(p.fill));
    ImGui::Begin(p.id, nullptr, PANEL_FLAGS);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (p.outline)
        ImGui::GetWindowDrawList()->AddRect(ImVec2(p.rect.x0 + 0.5f, p.rect.y0 + 0.5f),
                                            ImVec2(p.rect.x1 - 0.5f, p.rect.y1 - 0.5f), to_imgui(BORDER()));
    ImGui::SetCursorScreenPos(ImVec2(p.rect.x0 + p.inner.left, p.rect.y0 + p.inner.top));
    const ImVec2 size(std::max(1.0f, p.rect.width() - p.inner.width()),
                      std::max(1.0f, p.rect.height() - p.inner.height()));
    const ImGuiWindowFlags child =
        p.scroll ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::BeginChild("content", size, false, child | ImGuiWindowFlags_NoBackground);
}

void end_panel(const Rect& r, Edge edge) {
    ImGui::EndChild();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 line = to_imgui(BORDER());
    switch (edge) {
        case Edge::Bottom:
            dl->AddLine(ImVec2(r.x0, r.y1 - 0.5f), ImVec2(r.x1, r.y1 - 0.5f), line);
            break;
        case Edge::Top:
            dl->AddLine(ImVec2(r.x0, r.y0 + 0.5f), ImVec2(r.x1, r.y0 + 0.5f), line);
            break;
        case Edge::Left:
            dl->AddLine(ImVec2(r.x0 + 0.5f, r.y0), ImVec2(r.x0 + 0.5f, r.y1), line);
            break;
        case Edge::None:
            break;
    }
    ImGui::End();
}

// A row over the whole content area of the current panel.
ui::Row panel_row() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    return ui::Row(min, ImVec2(min.x + avail.x, min.y + avail.y), ui::Row::Dir::LeftToRight,
                   ImGui::GetStyle().ItemSpacing.x);
}

}  // namespace

void KybApp::panels(double now) {
    take_device_lists();
    shortcut_result();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const PanelRects r = panel_rects(display.x, display.y);

    begin_panel({"##header", r.header, header_fill(), true, {18, 18, 8, 8}, false});
    ui::Row header_row = panel_row();
    header(header_row, now);
    end_panel(r.header, Edge::Bottom);

    begin_panel({"##period_bar", r.period_bar, BG(), false, {14, 14, 8, 6}, false});
    period_bar(now);
    end_panel(r.period_bar, Edge::Bottom);

    begin_panel({"##status_bar", r.status_bar, header_fill(), true, {14, 14, 4, 4}, false});
    ui::Row status_row = panel_row();
    status_bar(status_row);
    end_panel(r.status_bar, Edge::Top);

    begin_panel({"##side_panel", r.side, BG(), false, {0, 14, 4, 10}, true});
    side_panel();
    end_panel(r.side, Edge::Left);

    begin_panel({"##central", r.central, BG(), false, {14, 12, 4, 10}, false});
    central_area();
    end_panel(r.central, Edge::None);
}

void KybApp::central_area() {
    const ImVec2 a0 = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float h = waterfall_card_height(avail.y);
    ui::FrameStyle card = ui::card_frame();
    const float chrome = card.inner.width() + 2.0f * card.stroke_width;
    card.min_content = ImVec2(avail.x - chrome, h - chrome);
    ui::begin_frame(card);
    waterfall_card(h);
    const auto [card_min, card_max] = ui::end_frame();

    const ImVec2 r0(a0.x, card_max.y + 8.0f);
    const ImVec2 r1(a0.x + avail.x, a0.y + avail.y);
    const Columns cols = list_columns(r0.x, r1.x);
    const float height = std::max(1.0f, r1.y - r0.y);
    auto column = [&](const char* id, float x0, float x1, auto&& draw) {
        ImGui::SetCursorScreenPos(ImVec2(x0, r0.y));
        ImGui::BeginChild(
            id, ImVec2(std::max(1.0f, x1 - x0), height), false,
            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
        draw(x1 - x0 - chrome, height - chrome);
        ImGui::EndChild();
    };
    column("##activity_col", cols.left_x0, cols.left_x1, [&](float w, float ch) { activity_card(w, ch); });
    column("##rx_col", cols.right_x0, cols.right_x1, [&](float w, float ch) { rx_card(w, ch); });
    ImGui::SetCursorScreenPos(r0);
    ImGui::Dummy(ImVec2(r1.x - r0.x, height));
}

void KybApp::period_bar(double now) {
    const bool blank = tx_sel < tx_msgs.size() && util::trim(tx_msgs[tx_sel]).empty();
    const PeriodBarView v = period_bar_view({mode, slot, tx_slot, tune, tx_enabled, tx_text, tx_parity, now, blank});
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + w, p0.y + 26.0f);
    // The bar can be hovered but takes no clicks.
    const ImRect bar(p0, ImVec2(p0.x + std::max(w, 1.0f), p1.y));
    const ImGuiID bar_id = ImGui::GetID("##period");
    ImGui::ItemSize(bar);
    if (ImGui::ItemAdd(bar, bar_id)) ImGui::ItemHoverable(bar, bar_id);
    const float m = (p0.y + p1.y) * 0.5f;
    // Whole pixels: a bar that moves by less than one would make every frame differ from the last.
    const float edge = std::round(p0.x + v.fraction * w);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 elapsed = to_imgui(scale(v.state, 0.28f));
    const float radius = 8.0f;

    // The bar is drawn as narrow slices, each clipped to itself, and what a slice holds depends only on what
    // shows in it: as the edge moves, only the slices around it change, and only they are drawn again. The
    // picture is the same as the bar drawn whole.
    const int slices = std::max(1, static_cast<int>(std::ceil(w / PERIOD_BAR_SLICE)));
    for (int s = 0; s < slices; ++s) {
        const float sx0 = p0.x + static_cast<float>(s) * PERIOD_BAR_SLICE;
        const float sx1 = std::min(p1.x, sx0 + PERIOD_BAR_SLICE);
        const auto reaches = [&](float x0, float x1) { return x1 >= sx0 - 1.0f && x0 <= sx1 + 1.0f; };
        dl->PushClipRect(ImVec2(sx0, p0.y), ImVec2(sx1, p1.y), true);
        dl->AddRectFilled(p0, p1, to_imgui(INPUT()), radius);
        if (v.fraction > 0.0f && reaches(p0.x, edge)) {
            // Away from the rounded ends the elapsed part's straight top and bottom edges are those of any wider
            // rounded shape of the same height: drawing one that ends beyond the slice keeps the slice unchanged
            // while the edge moves on.
            const float left = sx0 >= p0.x + radius + 1.0f ? sx0 - 2.0f * radius : p0.x;
            const float right = sx1 <= edge - radius - 1.0f ? sx1 + 2.0f * radius : edge;
            dl->AddRectFilled(ImVec2(left, p0.y), ImVec2(right, p1.y), elapsed, radius);
        }
        if (reaches(edge - 2.0f, edge + 1.0f))
            dl->AddRectFilled(ImVec2(edge - 2.0f, p0.y), ImVec2(edge + 1.0f, p1.y), to_imgui(v.state), 1.0f);
        for (int i = 1; i <= v.ticks; ++i) {
            const float x = p0.x + static_cast<float>(i / v.period) * w;
            if (reaches(x, x)) dl->AddLine(ImVec2(x, p1.y - 5.0f), ImVec2(x, p1.y), to_imgui(BORDER()));
        }
        dl->AddRect(ImVec2(p0.x + 0.5f, p0.y + 0.5f), ImVec2(p1.x - 0.5f, p1.y - 0.5f), to_imgui(BORDER()), radius);
        if (reaches(p0.x + 11.5f, p0.x + 20.5f)) dl->AddCircleFilled(ImVec2(p0.x + 16.0f, m), 4.5f, to_imgui(v.state));
        // Text is cut to the slice glyph by glyph.
        ui::text_at(dl, ImVec2(p0.x + 28.0f, m), ImVec2(0.0f, 0.5f), v.state_text, 13.0f, v.text_color);
        ui::text_at(dl, ImVec2(p1.x - 12.0f, m), ImVec2(1.0f, 0.5f), v.period_text, 12.5f, MUTED(), Family::Mono);
        dl->PopClipRect();
    }
}

}  // namespace kyb_wom::app
