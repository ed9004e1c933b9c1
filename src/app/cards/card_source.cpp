// The receive source drop-down: simulated band, the default or a named sound card, or the configured VBAN
// stream; opening it or pressing its refresh button reads the capture devices again.

#include <imgui.h>

#include <cfloat>
#include <optional>
#include <string>
#include <utility>

#include "app/cards/bars_logic.hpp"
#include "app/kyb_app.hpp"
#include "app/system_texts.hpp"
#include "app/ui/ui_hover.hpp"
#include "audio/audio.hpp"

namespace kyb_wom::app {

namespace {

using Choice = std::pair<std::uint8_t, std::optional<std::string>>;

void caption_separator(const char* caption) {
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    if (caption != nullptr) ImGui::TextUnformatted(caption);
}

}  // namespace

void KybApp::rx_source_combo(float width) {
    const std::string id = "##" + source_combo_id(width);
    const std::string face = source_face(audio_source, audio_device);
    const bool card = audio_source == 1;
    std::optional<Choice> choice;

    // A click on the button of an open drop-down closes it at the end of the frame; while open, the last item
    // is the popup, so the button is recognised by its place.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool over_button = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
                             ImGui::IsMouseHoveringRect(at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(320.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    const bool open = ImGui::BeginCombo(id.c_str(), face.c_str());
    bool button_clicked = false;
    if (!open) ui::hover_text("Scegli la scheda audio collegata all'uscita della radio");
    if (open) {
        // Opened by its button this frame, or about to be closed by it.
        button_clicked = ImGui::IsWindowAppearing() || (over_button && ImGui::IsMouseClicked(ImGuiMouseButton_Left));
        if (ImGui::Selectable("Banda simulata (solo prova: decodifiche finte)", audio_source == 0))
            choice = Choice{0, std::nullopt};
        caption_separator("Schede audio (ingresso dalla radio)");
        if (ImGui::Selectable(SYSTEM_DEFAULT_DEVICE, card && !audio_device)) choice = Choice{1, std::nullopt};
        for (std::size_t i = 0; i < in_devices.size(); ++i) {
            const std::string& name = in_devices[i];
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(name.c_str(), card && audio_device == name)) choice = Choice{1, name};
            ImGui::PopID();
        }
        if (in_devices.empty()) ui::label("Nessun ingresso audio trovato", TextSize::BODY, MUTED());
        caption_separator("Dalla rete (un altro PC o un ricevitore remoto)");
        const std::string vban = audio::vban_device(vban_port, vban_stream);
        if (ImGui::Selectable(audio::device_label(vban).c_str(), card && audio_device == vban))
            choice = Choice{1, vban};
        ui::hover_text("Porta e nome del flusso si cambiano in Impostazioni > Audio");
        caption_separator(nullptr);
        if (ImGui::Button("Aggiorna elenco")) device_lister.request();
        ImGui::EndCombo();
    }
    if (button_clicked) device_lister.request();
    if (choice) set_source(choice->first, std::move(choice->second));
}

}  // namespace kyb_wom::app
