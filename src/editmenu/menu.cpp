// The right-click menu itself.

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cfloat>

#include "editmenu/editmenu.hpp"

namespace kyb_wom::editmenu {

namespace {

struct Entry {
    const char* label;  // the action padded to 18 characters, then its shortcut (text only: no key is bound)
    EditAction action;
    bool separator_before;
};

constexpr std::array<Entry, 4> ENTRIES{{
    {"Taglia            Ctrl+X", EditAction::Cut, false},
    {"Copia             Ctrl+C", EditAction::Copy, false},
    {"Incolla           Ctrl+V", EditAction::Paste, false},
    {"Seleziona tutto   Ctrl+A", EditAction::SelectAll, true},
}};

constexpr float MIN_WIDTH = 150.0f;

}  // namespace

bool edit_menu(bool response) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    const ImGuiID field = ImGui::GetItemID();
    if (!ctx || field == 0) return response;
    ImGui::SetNextWindowSizeConstraints(ImVec2(MIN_WIDTH, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    if (!ImGui::BeginPopupContextItem()) return response;
    // Without keyboard navigation ImGui does not close popups on Escape by itself.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    for (const Entry& entry : ENTRIES) {
        if (entry.separator_before) ImGui::Separator();
        if (ImGui::MenuItem(entry.label)) {
            request(*ctx, field, entry.action);
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
    return response;
}

}  // namespace kyb_wom::editmenu
