// The settings window's "Contest" tab: the contest choice, the own exchange, the restart from zero, saving the
// contest files of a session, and the header data of the Cabrillo and EDI files.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/clock.hpp"
#include "app/contest_ui/contest_ui.hpp"
#include "app/contest_ui/contest_view.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

namespace {

constexpr std::string_view NO_CONTEST_NOTE =
    "Scegli un contest: messaggi, sequenza, punteggio e stazioni già lavorate seguono le sue regole. Se riapri il "
    "programma durante la gara, il punteggio riprende da dove eri.";

void note(std::string_view text) { ui::wrapped_label(text, 11.5f, MUTED()); }
// The alignment shifts the text down by the frame padding, so that it sits level with the input
// field that follows on the same line.
void caption(std::string_view text) {
    ImGui::AlignTextToFramePadding();
    ui::label(text, 12.5f, MUTED());
}
// Typing goes straight into the given string. The callers here ignore the returned value, because
// contest_controls finds edits by comparing the whole configuration.
bool text_field(const char* id, std::string& value, float width, const char* hint = "") {
    ImGui::SetNextItemWidth(width);
    return editmenu::edit_menu(ImGui::InputTextWithHint(id, hint, &value));
}

// Selectable labels that set a text setting; each shown selected on an exact match.
void word_choice(std::string& setting, std::initializer_list<std::pair<const char*, const char*>> options) {
    bool first = true;
    for (const auto& [label, value] : options) {
        if (!first) ImGui::SameLine();
        first = false;
        // The explicit size limits each entry to its own text. A Selectable without one takes the
        // rest of the row and leaves no room for the next choice.
        if (ImGui::Selectable(label, setting == value, 0, ImGui::CalcTextSize(label))) setting = value;
    }
}

}  // namespace

std::string contest_note(std::optional<contest::Contest> running) {
    return running ? std::string(running->rules()) : std::string(NO_CONTEST_NOTE);
}

// The session must have at least one entry and its positions must belong to the present log, since
// neither is checked here.
std::string session_label(const KybApp& app, const contest_ui::Session& session) {
    const double first = app.log[session.indices.front()].time_off;
    return fmt::format("{}  ·  {}  ·  {} QSO", session.contest.display_name(), fmt_time(first, "%d/%m/%Y"),
                       session.indices.size());
}

// Without a picked session the answer is "Cabrillo".
std::string save_kind(const std::optional<contest_ui::Session>& picked) {
    return picked && picked->contest == contest::Contest::EU_VHF ? "EDI" : "Cabrillo";
}

void KybApp::contest_choice() {
    ui::small_caps("CHE CONTEST FAI?");
    const auto running = contest::from_byte(contest);
    // Clicks change only this copy while the row is drawn. The switch is made once, after the
    // loop, so every entry in the row is drawn against the same running contest.
    std::optional<contest::Contest> choice = running;
    if (ImGui::Selectable("Nessuno", !running, 0, ImGui::CalcTextSize("Nessuno"))) choice.reset();
    for (contest::Contest c : contest::ALL_CONTESTS) {
        const std::string label(c.display_name());
        ImGui::SameLine();
        // SameLine has already moved the cursor to the right of the previous entry. If the label
        // does not fit in what is left of the row, NewLine cancels that and wraps it.
        if (ImGui::GetContentRegionAvail().x < ImGui::CalcTextSize(label.c_str()).x) ImGui::NewLine();
        if (ImGui::Selectable(label.c_str(), running == c, 0, ImGui::CalcTextSize(label.c_str()))) choice = c;
    }
    if (choice != running) set_contest(choice);
    // The contest is read again because set_contest may just have changed it; the note then
    // matches the new choice in the same frame.
    note(contest_note(contest::from_byte(contest)));
}

void KybApp::contest_exchange(contest::Contest running) {
    contest::Config& cfg = contest_config;
    ui::vspace(8.0f);
    ui::small_caps("IL TUO SCAMBIO");
    if (running == contest::Contest::FIELD_DAY) {
        caption("Classe");
        ImGui::SameLine();
        text_field("##fd_class", cfg.fd_class, 50.0f);
        ImGui::SameLine();
        caption("Sezione");
        ImGui::SameLine();
        text_field("##section", cfg.section, 50.0f);
        ImGui::SameLine();
        note("dall'Italia: 1D e DX");
    }
    if (running == contest::Contest::ROUNDUP) {
        caption("Stato o provincia");
        ImGui::SameLine();
        text_field("##state", cfg.state, 50.0f, "vuoto");
        ImGui::SameLine();
        note("solo da USA e Canada; gli altri danno il numero");
    }
    if (running == contest::Contest::ROUNDUP || running == contest::Contest::EU_VHF) {
        caption("Prossimo numero");
        ImGui::SameLine();
        // The widget works on a signed copy held within 1 to 7999, so a stored 0 is shown as 1.
        // The configuration is written only when the widget reports an edit.
        int serial = static_cast<int>(std::clamp<std::uint32_t>(cfg.serial, 1, 7999));
        ImGui::SetNextItemWidth(90.0f);
        if (ui::typed_on_click("##serial", [&] {
                return ImGui::DragInt("##serial", &serial, 0.25f, 1, 7999, "%d", ImGuiSliderFlags_AlwaysClamp);
            }))
            cfg.serial = static_cast<std::uint32_t>(std::clamp(serial, 1, 7999));
    }
    // This line is computed after the fields above have been drawn, so it already shows what was
    // typed in this frame.
    ui::label(fmt::format("Trasmetti: {}", cfg.my_exchange(running, own_grid())), 12.5f, ACCENT());
    if (auto problem = cfg.problem(running, own_grid())) ui::label(*problem, 12.5f, RED());
    ImGui::Checkbox("Registra ogni QSO da solo, senza finestra di conferma", &cfg.auto_log);

    const double now = now_utc();
    // The armed state is worked out once, before drawing, and sets both the colour and the label.
    // An expired time is cleared here, so the button returns to its normal look without a click.
    const bool armed = contest_ui::restart_confirmed(contest_restart_armed_until, now);
    if (!armed) contest_restart_armed_until.reset();
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_vec4(armed ? AMBER() : TEXT()));
    // ImGui takes the button's identity only from the part starting at "###". Both labels share
    // it, so the button stays the same widget when its text changes.
    const bool clicked = ImGui::Button(armed ? "Sicuro? Clic di nuovo###restart" : "Ricomincia da zero###restart");
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Punteggio e numeri ripartono da 1. I QSO già fatti restano nel registro.");
    ImGui::SameLine();
    note("utile dopo le prove");
    if (clicked) restart_click(now);
}

// The first click arms the button for six seconds and a second one within that time restarts.
// Armed at 100.0, a click at 105.9 restarts, while one at 106.0 is too late and arms it again
// until 112.0.
void KybApp::restart_click(double now) {
    if (!contest_ui::restart_confirmed(contest_restart_armed_until, now)) {
        contest_restart_armed_until = now + 6.0;
        return;
    }
    contest_restart_armed_until.reset();
    // The log is left alone. The new start time makes contest_log ignore a session that ended
    // before it, and group_sessions splits there.
    contest_config.start = now;
    contest_config.serial = 1;
    // This must follow the new start time, because the worked tables and the score are recounted
    // from contest_log, which reads it.
    contest_refresh();
    toast("Contest ricominciato da zero", GREEN());
}

void KybApp::contest_save_section() {
    ui::vspace(10.0f);
    ui::small_caps("SALVA I LOG DEL CONTEST");
    const auto sessions = contest_sessions();
    if (sessions.empty()) {
        note("Ancora nessun QSO di contest nel registro.");
    } else {
        // With at least one session in the log a pick is always found, because picked_session
        // falls back to the newest one.
        const auto picked = picked_session();
        const std::string face = picked ? session_label(*this, *picked) : "";
        if (ui::choice_begin("##contest-session", 380.0f, face)) {
            // The list is stored oldest first and walked backwards, so the most recent session is
            // on top.
            for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
                // The pick is kept as contest and first end time rather than as a position in the
                // list, so it still finds its session after new QSOs have changed the grouping.
                if (ui::choice_item(session_label(*this, *it), picked && *picked == *it))
                    contest_state.session_pick =
                        std::pair{it->contest, contest_ui::pick_time(log[it->indices.front()].time_off)};
            }
            ui::choice_end();
        }
        const std::string k = save_kind(picked);
        const Color fill{22, 90, 70, 255}, stroke{31, 126, 98, 255};
        // While another file job is open the save buttons are greyed out, so a second dialog
        // cannot be started from here.
        ImGui::BeginDisabled(file_job.has_value());
        if (ui::look_button(fmt::format("{} + ADIF…", k).c_str(),
                            ui::ButtonLook{Color{255, 255, 255, 255}, fill, stroke, 9.0f, 14.0f, ImVec2(170, 30)}))
            save_contest(0);
        ImGui::SameLine();
        if (ImGui::Button(fmt::format("Solo {}…", k).c_str())) save_contest(1);
        ImGui::SameLine();
        if (ImGui::Button("Solo ADIF…")) save_contest(2);
        ImGui::EndDisabled();
    }
    note(
        "Il Cabrillo è per gli organizzatori: lì ogni modo digitale si scrive DG, lo chiede il formato. L'ADIF ha "
        "solo i QSO del contest col modo esatto (FT8, oppure MFSK/FT4): nel tuo registro importa questo.");
}

void KybApp::contest_header_grid() {
    contest::Config& cfg = contest_config;
    ui::vspace(10.0f);
    ui::small_caps("INTESTAZIONE DEL LOG");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 3.0f));
    // EndTable may be called only when BeginTable returned true, so it stays inside the block. The
    // style pushed before must be popped in either case, so that call stands outside.
    if (ImGui::BeginTable("##contest_header", 2, ImGuiTableFlags_SizingFixedFit)) {
        // Leaves the cursor in the second column, where the caller then draws the field or choices
        // of the row.
        auto row = [](const char* label) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            caption(label);
            ImGui::TableNextColumn();
        };
        // The default name appears only as a grey hint; cfg.name itself stays empty until the
        // operator types one.
        const std::string name_hint = cfg.kind.default_name(now_utc());
        row("Nome del contest");
        text_field("##contest_name", cfg.name, 300.0f, name_hint.c_str());
        row("Categoria");
        // The first word of each pair is what the operator sees, the second is what the setting
        // stores. A stored value that matches none of them leaves all three unselected.
        word_choice(cfg.operator_, {{"Singolo", "SINGLE-OP"}, {"Multi", "MULTI-OP"}, {"Solo controllo", "CHECKLOG"}});
        ImGui::SameLine();
        ImGui::Checkbox("Assistito", &cfg.assisted);
        row("Potenza");
        word_choice(cfg.power, {{"QRP", "QRP"}, {"Bassa", "LOW"}, {"Alta", "HIGH"}});
        row("Località");
        text_field("##location", cfg.location, 300.0f, "DX");
        row("Nome");
        text_field("##op_name", cfg.op_name, 300.0f);
        row("Indirizzo");
        text_field("##address", cfg.address, 300.0f);
        row("CAP e città");
        text_field("##city", cfg.city, 300.0f);
        row("E-mail");
        text_field("##email", cfg.email, 300.0f);
        row("Club");
        text_field("##club", cfg.club, 300.0f);
        row("Operatori");
        text_field("##operators", cfg.operators, 300.0f, "vuoto = il tuo nominativo");
        row("Commenti");
        text_field("##soapbox", cfg.soapbox, 300.0f);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    note("Controlla sul regolamento il nome del contest e le categorie: cambiano da un'edizione all'altra.");
}

void KybApp::contest_controls() {
    // This copy is compared after all the widgets have run, which catches an edit in any of them
    // without each having to report it.
    const contest::Config before = contest_config;
    contest_choice();
    // Read after contest_choice, so a contest chosen in this frame shows its exchange fields at
    // once.
    if (const auto running = contest::from_byte(contest)) contest_exchange(*running);
    contest_save_section();
    contest_header_grid();
    // The messages are rebuilt only on a frame where the configuration really changed. Switching
    // the contest off needs nothing here, since set_contest has already called gen_msgs.
    if (contest::from_byte(contest) && !(contest_config == before)) gen_msgs();
}

}  // namespace kyb_wom::app
