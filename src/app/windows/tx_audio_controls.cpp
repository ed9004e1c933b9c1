// The transmit sound card and level: in the side panel's transmit card and in the settings window's Audio tab.

#include <imgui.h>

#include <cfloat>
#include <optional>
#include <string>

#include "app/kyb_app.hpp"
#include "app/system_texts.hpp"
#include "app/ui/ui_hover.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/audio_logic.hpp"

namespace kyb_wom::app {

void KybApp::tx_audio_controls() {
    ui::small_caps("SCHEDA AUDIO TX  (uscita verso la radio)");
    const float width = ImGui::GetContentRegionAvail().x - 8.0f;
    // A click on the button of an open list closes it at the end of the frame; while open, the last item is the
    // list, so the button is recognised by its place.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool over_button = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
                             ImGui::IsMouseHoveringRect(at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()));
    std::optional<std::optional<std::string>> pick;
    bool button_clicked = false;
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(320.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    const bool open = ImGui::BeginCombo("##tx_device", tx_face(tx_device).c_str());
    if (!open)
        ui::hover_text("Scegli la scheda audio collegata all'ingresso audio della radio (es. \"USB Audio CODEC\")");
    if (open) {
        button_clicked = ImGui::IsWindowAppearing() || (over_button && ImGui::IsMouseClicked(ImGuiMouseButton_Left));
        if (ImGui::Selectable(SYSTEM_DEFAULT_DEVICE, !tx_device)) pick.emplace(std::nullopt);
        for (std::size_t i = 0; i < out_devices.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(out_devices[i].c_str(), tx_device == out_devices[i])) pick.emplace(out_devices[i]);
            ImGui::PopID();
        }
        if (out_devices.empty()) ui::label("Nessuna uscita audio trovata", TextSize::BODY, MUTED());
        ImGui::Separator();
        if (ImGui::Button("Aggiorna elenco")) device_lister.request();
        ImGui::EndCombo();
    }
    if (button_clicked) device_lister.request();
    if (pick) set_output(std::move(*pick));

    ui::row_label("Livello TX");
    ui::slider_db("##tx_level_db", tx_level_db, -40.0f, 0.0f, std::max(80.0f, width - 80.0f));
    ui::help(
        "Nei tuoi periodi di trasmissione il messaggio FT8/FT4 esce da questa scheda. Premi Tune per un tono fisso e "
        "regola il livello: potenza piena senza ALC.");
}

}  // namespace kyb_wom::app
