// The QSO log tab of the activity card: a header strip with the column titles and one row per logged QSO,
// oldest first, in a scroll area that follows the newest row and scrolls sideways in a narrow card; each row has a menu
// that copies its parts.

#include <imgui.h>

#include <algorithm>

#include "app/cards/log_view.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"

namespace kyb_wom::app {

namespace {

void header_strip(float w) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, LOG_HEADER_HEIGHT));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + LOG_HEADER_HEIGHT), to_imgui(CARD2()), 6.0f);
    for (std::size_t i = 0; i < LOG_COLUMNS; ++i)
        ui::text_at(dl, ImVec2(p.x + LOG_COLUMN_X[i], p.y + LOG_HEADER_HEIGHT * 0.5f), ImVec2(0.0f, 0.5f),
                    LOG_COLUMN_TITLES[i], TextSize::SMALL, MUTED());
}

void empty_hint() {
    ui::vspace(30.0f);
    auto centred = [](std::string_view text, float size, Color color) {
        const float w = ui::text_size(text, size).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - w) * 0.5f));
        ui::label(text, size, color);
    };
    centred("Nessun QSO ancora.", 15.0f, TEXT());
    centred("Fai doppio clic su un CQ verde nell'attività della banda per iniziare.", TextSize::BODY, MUTED());
}

void row_menu(const KybApp& app, const LogEntry& entry, const std::string& row_text) {
    if (!ImGui::BeginPopupContextItem("##row_menu")) return;
    for (const CopyChoice& choice : log_row_menu(entry, row_text, app.adif_record(entry)))
        if (ImGui::MenuItem(choice.label.c_str())) ImGui::SetClipboardText(choice.text.c_str());
    ImGui::EndPopup();
}

void log_row_widget(const KybApp& app, std::size_t index, float w) {
    const LogEntry& entry = app.log[index];
    ImGui::PushID(static_cast<int>(index));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##row", ImVec2(w, LOG_ROW_HEIGHT),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered()) dl->AddRectFilled(p, ImVec2(p.x + w, p.y + LOG_ROW_HEIGHT), to_imgui(glass(12)), 4.0f);
    const LogRow row = log_row(entry);
    for (std::size_t i = 0; i < LOG_COLUMNS; ++i)
        ui::text_at(dl, ImVec2(p.x + LOG_COLUMN_X[i], p.y + LOG_ROW_HEIGHT * 0.5f), ImVec2(0.0f, 0.5f),
                    row.cells[i].text, 13.0f, row.cells[i].color, Family::Mono);
    row_menu(app, entry, row.text);
    ImGui::PopID();
}

}  // namespace

void KybApp::log_table() {
    // The columns keep their places; where the card is narrower than the table, the table scrolls sideways
    // under a header that stays on top.
    const float w = std::max(LOG_TABLE_WIDTH, ImGui::GetContentRegionAvail().x);
    if (log.empty()) {
        header_strip(std::max(1.0f, ImGui::GetContentRegionAvail().x));
        empty_hint();
        return;
    }
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0.0f));
    if (ImGui::BeginTable("##log_table", 1, ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("##row", ImGuiTableColumnFlags_WidthFixed, w);
        ImGui::TableNextRow(ImGuiTableRowFlags_None, LOG_HEADER_HEIGHT);
        ImGui::TableNextColumn();
        header_strip(w);
        // Follows the newest row unless the operator has scrolled up.
        const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(log.size()), LOG_ROW_HEIGHT);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::TableNextRow(ImGuiTableRowFlags_None, LOG_ROW_HEIGHT);
                ImGui::TableNextColumn();
                log_row_widget(*this, static_cast<std::size_t>(i), w);
            }
        }
        if (at_bottom) ImGui::SetScrollHereY(1.0f);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
}

}  // namespace kyb_wom::app
