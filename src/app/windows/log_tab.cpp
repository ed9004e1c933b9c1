// The settings window's "Registro" tab: confirming QSOs before logging, the ADIF export, forwarding every new QSO
// to a desktop logbook (with a test QSO), and the worked-before sources.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/log_tab_view.hpp"
#include "editmenu/editmenu.hpp"
#include "platform/datadir.hpp"

namespace kyb_wom::app {

namespace {

void help(std::string_view text, float size = 11.0f) { ui::wrapped_label(text, size, MUTED()); }

void field_caption(std::string_view text) { ui::label(text, 10.5f, MUTED()); }

bool u16_drag(const char* id, std::uint16_t& value, std::uint16_t lo, std::uint16_t hi) {
    return ui::drag_u16(id, value, 0.25f, lo, hi, "%lld", 90.0f);
}

}  // namespace

// Builds the entry from its arguments alone and reads no clock or app state, so the same input
// gives the same entry. The call, grid, reports and comment are fixed. With now at 1000.0 the
// contact ends at 1000.0 and starts at 940.0, which keeps the start before the end.
LogEntry test_qso_entry(std::string_view band_text, std::string_view mode_name, double mhz, std::uint32_t power,
                        double now) {
    LogEntry e;
    e.call = "TEST1X";
    e.grid = "JN45";
    e.band = std::string(band_text);
    e.mode = std::string(mode_name);
    e.freq_mhz = mhz;
    e.rst_sent = "-10";
    e.rst_rcvd = "-10";
    e.power = std::to_string(power);
    e.comment = "Prova da KYB-WOM";
    e.time_off = now;
    e.time_on = now - 60.0;
    return e;
}

// The status decides both text and colour: a failure carries its error text into the toast, a
// success names just the destination, so the user can compare the address and port with those set
// in the logbook.
Shown test_qso_toast(std::string_view host, std::uint16_t port, const util::Status& sent) {
    if (!sent) return {fmt::format("QSO di prova non inviato a {}:{}: {}", host, port, sent.error()), RED()};
    return {fmt::format("QSO di prova inviato a {}:{}", host, port), ACCENT()};
}

void KybApp::log_controls() {
    ui::small_caps("REGISTRAZIONE");
    ImGui::Checkbox("Chiedi conferma prima di registrare ogni QSO", &prompt_log);
    ImGui::AlignTextToFramePadding();
    ui::label(fmt::format("{} QSO nel registro", log.size()), 12.5f, MUTED());
    ImGui::SameLine();
    if (ImGui::Button("Esporta ADIF…")) open_adif_export();
    help("Il file ADIF si importa in qualsiasi logbook (HRD, Log4OM, LoTW, QRZ, Cloudlog…).");

    ui::vspace(10.0f);
    ui::small_caps("INOLTRO AUTOMATICO A UN LOGBOOK  (ADIF via UDP)");
    ImGui::Checkbox("Invia ogni nuovo QSO al logbook", &fwd_enabled);
    // The box has an empty visible label and the long text is passed separately, so that it can
    // wrap in a narrow window.
    ui::wrapped_checkbox(
        "##fwd_skip_jtalert",
        "Non inoltrare quando JTAlert è aperto (JTAlert registra già i QSO nel logbook: niente doppioni)",
        fwd_skip_jtalert);
    // The notice needs both boxes ticked, because otherwise an open JTAlert holds nothing back.
    // The order of the tests also means jtalert_open is not asked while either box is off.
    if (fwd_enabled && fwd_skip_jtalert && jtalert_open(false))
        ui::wrapped_label("JTAlert è aperto: i QSO li registra lui, KYB-WOM per ora non li inoltra.", 11.5f, AMBER());
    // Each caption and its field form one column, so the SameLine between the columns puts the
    // port beside the whole address column and not beside its last item.
    ui::begin_column();
    field_caption("INDIRIZZO");
    ImGui::SetNextItemWidth(180.0f);
    editmenu::edit_menu(ImGui::InputText("##fwd_host", &fwd_host));
    ui::end_column();
    ImGui::SameLine();
    ui::begin_column();
    field_caption("PORTA");
    u16_drag("##fwd_port", fwd_port, 1, 65535);
    ui::end_column();
    // A preset replaces address and port together, as the two belong to one program, and leaves
    // the forwarding checkbox as it was.
    if (ImGui::SmallButton("Ham Radio Deluxe Logbook (2333)")) {
        fwd_host = "127.0.0.1";
        fwd_port = 2333;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Log4OM, ADIF message (2234)")) {
        fwd_host = "127.0.0.1";
        fwd_port = 2234;
    }
    help(
        "HRD Logbook: attiva \"QSO Forwarding\" in ricezione UDP sulla stessa porta. Log4OM: aggiungi una "
        "connessione UDP in ingresso di tipo \"ADIF message\" con questa porta, oppure usa \"Rete UDP\" (formato "
        "WSJT-X, porta 2237) con una connessione \"JTDX/WSJT-X\".");
    // This button stays active with forwarding switched off, since send_test_qso raises the flag
    // itself.
    if (ImGui::Button("Prova: invia un QSO di prova")) send_test_qso();
}

// Sends a made-up contact on the current band, mode, frequency and power through forward_adif, so
// what gets tested is the configured address and port. Nothing here adds the entry to the log.
void KybApp::send_test_qso() {
    const LogEntry entry = test_qso_entry(band_label(band), mode_info(mode).name, dial_mhz(), tx_power_w, now_utc());
    const std::string record = adif_record(entry);
    // Turns forwarding on for this one send and keeps the previous value, so the test can go out
    // with the checkbox off. The flag must be put back right after the send, or a test would leave
    // forwarding enabled.
    const bool was_enabled = std::exchange(fwd_enabled, true);
    const util::Status sent = forward_adif(record);
    fwd_enabled = was_enabled;
    const Shown shown = test_qso_toast(fwd_host, fwd_port, sent);
    toast(shown.text, shown.color);
}

void KybApp::worked_controls() {
    ui::vspace(10.0f);
    ui::small_caps("GIÀ COLLEGATI (B4)");
    help(fmt::format("Ogni stazione decodificata è segnata NUOVO, B4 (già collegata su questa banda) o B4 su altra "
                     "banda. Fonti: il registro di KYB-WOM ({} nominativi in tutto), un file ADIF e Cloudlog.",
                     worked_calls.size()),
         11.5f);
    ImGui::Checkbox("Nascondi dalla lista le stazioni già collegate su questa banda", &b4_hide);

    ui::vspace(6.0f);
    ui::small_caps("FILE ADIF DEL TUO LOGBOOK  (Ham Radio Deluxe, Log4OM…)");
    ImGui::SetNextItemWidth(250.0f);
    editmenu::edit_menu(ImGui::InputTextWithHint("##b4_path", "es. Documenti\\hrd-log.adi", &b4_adif_path));
    ImGui::SameLine();
    // A file job already under way blocks the picker, so a second dialog cannot be opened from
    // here. The path field and the reload button stay usable.
    ImGui::BeginDisabled(file_job.has_value());
    if (ImGui::Button("Scegli…")) {
        // The request only opens the dialog. The chosen file is handled by pick_import, which
        // stores its path in the field above and loads it.
        platform::DialogRequest request{false, "File ADIF esportato dal logbook", {}, {}, {{"ADIF", {"adi", "adif"}}}};
        open_file_dialog(request, ImportPickJob{});
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Typing in the path field loads nothing by itself in this method; this button reads the file
    // named there.
    if (ImGui::Button("Ricarica")) load_import();
    // The colour follows the loaded data and not the text: green once the import holds at least
    // one entry, muted while it is empty.
    ui::label(b4_status, 12.0f, b4_worked.empty() ? MUTED() : GREEN());
    help("HRD Logbook: File > Export > ADIF. Se riesporti nello stesso file, KYB-WOM lo rilegge da solo.");

    ui::vspace(6.0f);
    ui::small_caps("CLOUDLOG / WAVELOG");
    const bool cloud = cloudlog_config.enabled;
    ImGui::BeginDisabled(!cloud);
    // Any change of the box, on or off, sets the next lookup time to zero, which lies before the
    // present, so no leftover waiting time delays the next lookup.
    if (ImGui::Checkbox("Chiedi a Cloudlog se ogni stazione è già collegata", &b4_cloudlog)) lookup_next_at = 0.0;
    ImGui::AlignTextToFramePadding();
    ui::label("Slug del logbook pubblico (solo Cloudlog, facoltativo)", 12.0f, MUTED());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    editmenu::edit_menu(ImGui::InputText("##b4_slug", &b4_slug));
    ImGui::EndDisabled();
    if (cloud) {
        // The pair holds success first and its text second; nothing is drawn while there is no
        // lookup result.
        if (lookup_status) ui::label(lookup_status->second, 12.0f, lookup_status->first ? GREEN() : AMBER());
    } else {
        ui::label("Attiva prima Cloudlog nella sua scheda.", 11.5f, MUTED());
    }
}

// Stores the path before loading, because load_import takes no argument and works from that field.
// The field then shows the picked file too, and the reload button repeats the same load.
void KybApp::pick_import(const std::filesystem::path& file) {
    b4_adif_path = platform::path_text(file);
    load_import();
}

}  // namespace kyb_wom::app
