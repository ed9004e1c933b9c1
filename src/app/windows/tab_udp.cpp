// The UDP section of the network tab: the link's switches, address and port, its status, the JTAlert
// compatibility and the JTAlert checklist. Host and port apply when the field is left, on Enter or after a
// second without typing, so that a half-typed address does not reopen the link at every keystroke.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/jtalert_checklist.hpp"
#include "editmenu/editmenu.hpp"
#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace kyb_wom::app {

namespace {

// Edits udp_config and reopens the link through udp_apply when the settings differ from a copy
// taken at the start of the frame. Host and port pass through drafts first, so typing does not
// count as a change until a draft is committed. The status lines are drawn after that step and
// describe its result. The checklist under the collapsing header draws on settings, link, files
// and processes, and its rows are cached in udp_checklist for a few seconds because the section is
// redrawn in every frame.
constexpr double EDIT_IDLE = 1.0;
constexpr double CHECKLIST_EVERY = 3.0;

// Holds no port: the button handler sets 2237 for each preset.
struct Preset {
    const char* label;
    const char* host;
};
constexpr std::array<Preset, 3> PRESETS = {{{"Locale 2237", "127.0.0.1"},
                                            {"Multicast 224.0.0.1", "224.0.0.1"},
                                            {"JTAlert multicast 239.255.0.0", "239.255.0.0"}}};

Color level_color(std::uint8_t level) {
    switch (level) {
        case DIAG_OK:
            return GREEN();
        case DIAG_WARN:
            return AMBER();
        case DIAG_ERROR:
            return RED();
        // Takes DIAG_INFO and any level without a case of its own.
        default:
            return MUTED();
    }
}

// Indexed by the numeric level, so the order has to follow the DIAG_ values; the reader clamps the
// index to 3.
constexpr std::array<const char*, 4> LEVEL_ICONS = {"✔", "•", "!", "✖"};

}  // namespace

// Commits into udp_config without applying it. The caller must take its copy of the settings
// before this call, or a committed draft would go unnoticed.
void KybApp::udp_address_fields(double now) {
    // While nothing is being edited the fields show the settings themselves; the first edit starts a draft,
    // which reaches the settings (and reopens the link) once the field is left in any way or rests.
    std::string host_shown = udp_host_draft.value_or(udp_config.host);
    std::uint16_t port_shown = udp_port_draft.value_or(udp_config.port);
    ui::begin_field("INDIRIZZO DEL SERVER");
    ImGui::SetNextItemWidth(200.0f);
    const bool host_edited = ImGui::InputText("##udp_host", &host_shown);
    // IsItemActive refers to the last item submitted, so it has to stay right behind the input. It
    // is also true for a field that was not touched, which does no harm because a commit needs a
    // draft as well.
    const bool host_left = !ImGui::IsItemActive();
    editmenu::edit_menu();
    ui::end_field();
    ImGui::SameLine();
    ui::begin_field("PORTA");
    const bool port_edited = ui::drag_u16("##udp_port", port_shown, 0.25f, 1, 65535, "%u", 90.0f);
    const bool port_left = !ImGui::IsItemActive();
    ui::end_field();
    if (host_edited) {
        udp_host_draft = host_shown;
        udp_edit_at = now;
    }
    if (port_edited) {
        udp_port_draft = port_shown;
        udp_edit_at = now;
    }
    // Both fields share one time stamp. With the last edit at 10.6 the drafts are committed from
    // 11.6 on, and an edit in either field restarts the wait.
    const bool idle = now - udp_edit_at >= EDIT_IDLE;
    // The drafts were stored above, so an edit made in the frame in which the field is left is
    // still included. The exchange takes the value and clears the draft in one step, and the next
    // frame shows the setting again.
    if (udp_host_draft && (host_left || idle)) udp_config.host = *std::exchange(udp_host_draft, std::nullopt);
    if (udp_port_draft && (port_left || idle)) udp_config.port = *std::exchange(udp_port_draft, std::nullopt);
}

void KybApp::udp_controls() {
    const double now = now_utc();
    ui::wrapped_label(
        "Invia decodifiche, stato e QSO nel formato di rete di WSJT-X: li ricevono GridTracker, JTAlert, Log4OM e "
        "gli altri programmi che ascoltano WSJT-X.",
        12.0f, MUTED());
    // Taken before the first widget, so that one comparison further down covers the switches,
    // fields and presets alike.
    const udp::UdpConfig before = udp_config;
    ImGui::Checkbox("Attiva il server UDP", &udp_config.enabled);
    udp_address_fields(now);
    for (std::size_t i = 0; i < PRESETS.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (ImGui::SmallButton(PRESETS[i].label)) {
            udp_config.host = PRESETS[i].host;
            udp_config.port = 2237;
            // A draft left standing would be committed later and overwrite the preset just chosen.
            udp_host_draft.reset();
            udp_port_draft.reset();
        }
    }
    ui::wrapped_checkbox("##udp_accept",
                         "Accetta comandi dagli altri programmi (rispondi a una stazione, ferma TX, testo libero, "
                         "locatore)",
                         udp_config.accept);
    ImGui::Checkbox("Compatibilità JTAlert (KYB-WOM si presenta come WSJT-X)", &udp_config.jtalert);
    if (udp_config.jtalert) {
        ui::wrapped_label(
            "JTAlert: Settings > Applications > WSJT-X / JTDX, stessa porta UDP (2237). Con più programmi insieme "
            "(JTAlert + GridTracker) usa il multicast 239.255.0.0 e attiva \"Enable multicast\" anche in JTAlert. "
            "JTAlert colora i nominativi nella lista e chiama le stazioni con un clic.",
            11.0f, MUTED());
    }
    // Several changes in one frame cause a single reopening, and the status below already reflects
    // it.
    if (udp_config != before) udp_apply();

    const DiagRow status = udp_status_line(udp.has_value(), udp_config.enabled, screenshot.has_value(),
                                           udp_lookup.has_value(), udp_config.host, udp_config.port);
    ui::wrapped_label(status.text, 12.5f, level_color(status.level));
    if (status.level == DIAG_ERROR && !udp_open_error.empty()) ui::wrapped_label(udp_open_error, 11.5f, RED());

    if (!jtalert_status.empty()) {
        // Either a companion or running as WSJT-X turns the line green and adds the start hint;
        // otherwise the status text is shown as an error.
        const bool green = companion.has_value() || jtalert::running_as_wsjtx();
        ui::wrapped_label(jtalert_status, 12.0f, green ? GREEN() : RED());
        if (green) {
            ui::wrapped_label(fmt::format("Avvia (o riavvia) JTAlert dopo KYB-WOM: troverà \"{}\". Se cambi questa "
                                          "opzione, riavvia KYB-WOM. Se usi anche WSJT-X vero, dai a KYB-WOM una "
                                          "porta UDP diversa.",
                                          udp::jtalert_id(instance::rig_name())),
                              11.0f, MUTED());
        }
    }

    // Opens the header for screenshots when the environment variable is set. The call affects the
    // next item, so it must come before the header.
    if (screenshot && platform::env_value("KYB_SHOW_JTDIAG")) ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(TEXT()));
    const bool open = ImGui::CollapsingHeader("Diagnostica JTAlert");
    // Popped before the checklist is drawn, so the header's text colour does not carry over to its
    // rows.
    ImGui::PopStyleColor();
    if (open) jtalert_checklist(now);
}

void KybApp::jtalert_checklist(double now) {
    // A reference into the cache, not a copy: nothing may rebuild udp_checklist while the rows are
    // in use here.
    const auto& rows = jtalert_diagnostics(now);
    for (const auto& [level, text] : rows) {
        ui::label(LEVEL_ICONS[std::min<std::size_t>(level, 3)], 12.0f, level_color(level));
        ImGui::SameLine();
        ui::wrapped_label(text, 12.0f, level == DIAG_INFO ? MUTED() : TEXT());
    }
    if (ImGui::Button("Copia la diagnostica")) {
        std::vector<DiagRow> copy;
        for (const auto& [level, text] : rows) copy.push_back({level, text});
        ImGui::SetClipboardText(checklist_text(copy).c_str());
        toast("Diagnostica copiata: incollala dove vuoi", GREEN());
    }
    ui::hover_text("Copia questo elenco: incollalo nella chat per farmi vedere cosa succede");
}

const std::vector<std::pair<std::uint8_t, std::string>>& KybApp::jtalert_diagnostics(double now) {
    auto& [built_at, rows] = udp_checklist;
    // Rows built at 100.0 are returned up to 103.0 and rebuilt after that. The first call finds no
    // rows and builds them. This spares reading the ini file and listing the processes in every
    // frame while the header is open.
    if (rows && now - built_at <= CHECKLIST_EVERY) return *rows;
    ChecklistInput in;
    in.udp_enabled = udp_config.enabled;
    in.udp_jtalert = udp_config.jtalert;
    in.my_call = my_call;
    in.udp_host = udp_config.host;
    in.udp_port = udp_config.port;
    in.as_wsjtx = jtalert::running_as_wsjtx();
    in.companion = companion.has_value();
    if (auto exe = platform::executable_path()) in.exe_path = exe->string();
    in.jt_err = platform::env_value("KYB_JT_ERR");
    in.jtalert_status = jtalert_status;
    if (auto ini = jtalert::ini_path()) {
        in.ini_path = ini->string();
        // With a known path either the text or the read error is filled in; without a path both
        // stay at their defaults.
        if (auto text = platform::read_whole_file(*ini)) {
            in.ini_text = std::move(*text);
        } else {
            in.ini_error = text.error();
        }
    }
    in.link = udp.has_value();
    // The link's figures exist just while it is open; otherwise they keep their defaults, and
    // in.link tells the two cases apart.
    if (udp) {
        in.stats = udp->stats();
        in.local_port = udp->local_port();
        in.age = udp->age();
        in.accepted_senders = udp->accepted_senders();
    }
    in.processes = jtalert::processes_named(CHECKLIST_PROGRAMS);
    in.own_pid = platform::own_process_id();
    in.fwd_enabled = fwd_enabled;
    in.fwd_skip_jtalert = fwd_skip_jtalert;
    in.fwd_host = fwd_host;
    in.fwd_port = fwd_port;
    std::vector<std::pair<std::uint8_t, std::string>> built;
    for (DiagRow& r : checklist_rows(in)) built.emplace_back(r.level, std::move(r.text));
    built_at = now;
    // built_at and rows are references into udp_checklist, so these assignments update the member.
    // The new list is completed first and then replaces the old one as a whole.
    rows = std::move(built);
    return *rows;
}

}  // namespace kyb_wom::app
