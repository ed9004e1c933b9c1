#pragma once
// Tooltips of the main window's parts.

#include <imgui.h>

#include <string_view>

namespace kyb_wom::app::ui {

// A tooltip with `text` at the pointer.
inline void tooltip(std::string_view text) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

// The tooltip of the item just placed, while the pointer rests on it.
inline void hover_text(std::string_view text) {
    if (ImGui::IsItemHovered()) tooltip(text);
}

}  // namespace kyb_wom::app::ui
