// The Cloudlog tab: address, key, station profile, automatic upload, and the key test, the profile list and
// the upload of what was not sent yet.

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/online_tabs_logic.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

namespace {

// The widgets edit cloudlog_config in place, so a change is in the settings as soon as it is made,
// with no separate save or apply step here. Picking a profile stores its id and call, which the
// warnings further down check in the same frame. The test and profile buttons put a progress text
// into cloud_status and then hand the settings and cloud_tx to the cloudlog functions. The tab's
// last line shows whatever cloud_status holds at that moment.
constexpr float PROFILE_WIDTH = 300.0f;

void profile_row(KybApp& app) {
    auto& cfg = app.cloudlog_config;
    if (ui::choice_begin("##cloudlog_profile", PROFILE_WIDTH,
                         profile_face(app.cloud_profiles, cfg.station_id, cfg.station_call))) {
        if (app.cloud_profiles.empty()) ui::label("Premi \"Carica profili\"", 12.0f, MUTED());
        for (const auto& p : app.cloud_profiles) {
            if (ui::choice_item(profile_entry(p), p.id == cfg.station_id)) {
                // Id and call have to change together: the id marks the selected entry and feeds
                // unknown_profile_line, while the call is what call_warning compares with my_call.
                cfg.station_id = p.id;
                cfg.station_call = p.call;
            }
        }
        ui::choice_end();
    }
    ImGui::SameLine();
    if (ImGui::Button("Carica profili")) {
        // Set before the call, so this text cannot cover a newer status.
        app.cloud_status = {true, "Leggo i profili…"};
        cloudlog::load_profiles(cfg, app.cloud_tx);
    }
}

}  // namespace

void KybApp::cloudlog_controls() {
    auto& cfg = cloudlog_config;
    ui::wrapped_label("Invia ogni QSO al tuo logbook Cloudlog (o Wavelog) appena lo registri.", 12.0f, MUTED());
    ui::vspace(6.0f);
    ImGui::Checkbox("Usa Cloudlog", &cfg.enabled);

    ui::small_caps("INDIRIZZO DI CLOUDLOG");
    ImGui::SetNextItemWidth(-1.0f);
    editmenu::edit_menu(ImGui::InputTextWithHint("##cloudlog_url", "https://log.example.org", &cfg.url));
    ui::small_caps("CHIAVE API  (lettura e scrittura)");
    ImGui::SetNextItemWidth(-1.0f);
    // Masked: the key never shows, and the edit menu's cut and copy find nothing to take from a password field.
    editmenu::edit_menu(
        ImGui::InputTextWithHint("##cloudlog_key", "cl0123456789abcdef", &cfg.key, ImGuiInputTextFlags_Password));

    ui::small_caps("PROFILO STAZIONE DI CLOUDLOG");
    profile_row(*this);
    // Checked after profile_row, so a profile picked in this frame is already the one judged here.
    if (auto line = unknown_profile_line(cloud_profiles, cfg.station_id)) ui::wrapped_label(*line, 12.0f, RED());
    if (auto warning = call_warning(cfg.station_call, my_call)) {
        ui::wrapped_label(*warning, 12.0f, AMBER());
        const std::string use = "Usa " + cfg.station_call + " come mio nominativo";
        if (ImGui::Button(use.c_str())) {
            // The messages contain the own call, so gen_msgs has to follow the change, as it does
            // after an edit in the station tab.
            my_call = cfg.station_call;
            gen_msgs();
        }
    }
    ImGui::Checkbox("Invia subito ogni nuovo QSO", &cfg.auto_upload);
    ui::wrapped_label("La chiave si crea in Cloudlog: menu utente, \"API Keys\" (permesso lettura e scrittura).", 11.0f,
                      MUTED());
    ui::vspace(6.0f);

    if (ImGui::Button("Prova collegamento")) {
        cloud_status = {true, "Prova in corso…"};
        cloudlog::test(cfg, cloud_tx);
    }
    ImGui::SameLine();
    // Asked for again in each frame, because the count decides both label and state: 3 gives "(3)"
    // and an active button, 0 greys it out.
    const std::size_t unsent = cloudlog_unsent();
    const std::string send = "Invia i QSO non ancora inviati (" + std::to_string(unsent) + ")";
    ImGui::BeginDisabled(unsent == 0);
    if (ImGui::Button(send.c_str())) cloudlog_send_pending();
    ImGui::EndDisabled();
    if (cloud_status) ui::wrapped_label(cloud_status->second, 12.5f, cloud_status->first ? GREEN() : RED());
}

}  // namespace kyb_wom::app
