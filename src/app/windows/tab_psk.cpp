// The PSK Reporter section of the network tab: the switch, the antenna text, the worker's counters and the
// map of the own spots. The frame loop starts and stops the worker from the setting.

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/online_tabs_logic.hpp"
#include "editmenu/editmenu.hpp"
#include "platform/launch.hpp"

namespace kyb_wom::app {

namespace {

void open_in_browser(const std::string& url) {
#if defined(_WIN32)
    (void)platform::spawn_detached("explorer.exe", {url});
#else
    (void)platform::spawn_detached("/usr/bin/xdg-open", {url});
#endif
}

}  // namespace

void KybApp::psk_controls() {
    // The network tab draws the rule above the section.
    ui::small_caps("PSK REPORTER");
    ImGui::Checkbox("Invia spot a PSK Reporter (pskreporter.info)", &psk_enabled);
    ui::hover_text(
        "Ogni stazione che decodifichi davvero viene segnalata sulla mappa di PSK Reporter, con frequenza, segnale e "
        "locatore. Inviati a gruppi ogni 5 minuti.");
    ui::label("Antenna (facoltativa)", 12.5f, MUTED());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180.0f);
    editmenu::edit_menu(ImGui::InputTextWithHint("##psk_antenna", "es. dipolo 20 m", &psk_antenna));
    if (psk_enabled) {
        const pskreporter::Status status = psk_status.value_or(pskreporter::Status{});
        ui::label(psk_counters(status), 12.0f, GREEN());
        if (status.error) ui::wrapped_label("Ultimo invio non riuscito: " + *status.error, 12.0f, RED());
        if (audio_source != 1) ui::label("Con la banda simulata non si inviano spot.", 11.5f, AMBER());
    }
    if (ImGui::Button("Apri la mappa dei miei spot")) open_in_browser(psk_map_url(my_call));
}

}  // namespace kyb_wom::app
