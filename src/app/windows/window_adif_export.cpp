// The window "Esporta il registro (ADIF)": which QSOs to export, how many that is, and the export itself.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/adif_export_view.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

namespace {

// Lets the operator choose a period, shows how many logged QSOs fall in it and starts the export.
// The choice lives in adif_export, which also says whether the window is open. Each frame works on
// a copy of it, lets export_view work out the count and the texts from that copy, and at the end
// either stores the copy back or clears the member. The position of a label in this table is the
// value of state.kind, and the code below tests 5 and 6 by number, so the order must stay.
constexpr std::array<const char*, 7> KIND_LABELS = {
    "Tutti", "Oggi", "Ieri", "Ultimi 7 giorni", "Questo mese", "Dall'ultimo export", "Date scelte"};

// Edits the caller's string in place. The caller takes a true result as a change made by hand and
// switches to the chosen dates.
bool date_field(const char* id, std::string& text) {
    ImGui::SetNextItemWidth(100.0f);
    return editmenu::edit_menu(ImGui::InputTextWithHint(id, "gg/mm/aaaa", &text));
}

}  // namespace

// Works out what the window shows without drawing or changing anything. If the dates give no valid
// range, the error text takes the place of the count and bounds stays empty.
ExportView export_view(const AdifExport& state, double now, double last_export, const std::vector<LogEntry>& log) {
    ExportView v;
    const auto range = state.range(now, last_export);
    if (const auto* error = std::get_if<std::string>(&range)) {
        v.count_line = Shown{*error, RED()};
        // The contest button does not depend on the period, so it is still offered while the dates
        // are wrong.
        v.any_contest = std::any_of(log.begin(), log.end(), [](const LogEntry& e) { return !e.contest.empty(); });
        return v;
    }
    v.bounds = std::get<AdifExport::Bounds>(range);
    const auto& [from, to] = *v.bounds;
    for (const LogEntry& e : log) {
        // The start belongs to the period and the end does not; a missing bound sets no limit.
        // With bounds 1000 and 2000, a QSO that ended at 1000 counts and one that ended at 2000
        // does not.
        if ((!from || *from <= e.time_off) && (!to || e.time_off < *to)) ++v.count;
        // Looks at the whole log, not only at the QSOs inside the period.
        v.any_contest = v.any_contest || !e.contest.empty();
    }
    v.count_line = Shown{fmt::format("{} QSO da esportare (su {} nel registro)", v.count, log.size()),
                         v.count > 0 ? GREEN() : AMBER()};
    if (state.kind == 5)
        v.last_export_note = last_export > 0
                                 ? fmt::format("Ultimo export: {} UTC.", fmt_time(last_export, "%d/%m/%Y %H:%M"))
                                 : "Nessun export ancora fatto: vengono esportati tutti i QSO.";
    return v;
}

void KybApp::adif_window() {
    if (!adif_export) return;
    AdifExport state = *adif_export;
    const double now = now_utc();
    bool open = true;
    bool cancel = false, contest_only = false;
    std::optional<AdifExport::Bounds> requested;

    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Esporta il registro (ADIF)", &open, ImGuiWindowFlags_NoCollapse)) {
        ui::small_caps("QUALI QSO ESPORTARE");
        for (std::uint8_t k = 0; k < KIND_LABELS.size(); ++k) {
            if (k > 0) ImGui::SameLine();
            // Each entry is given the size of its text; by default a Selectable takes the rest of
            // the line, and the seven would not fit side by side. A click on the entry already
            // chosen changes nothing.
            if (ImGui::Selectable(KIND_LABELS[k], state.kind == k, 0, ImGui::CalcTextSize(KIND_LABELS[k])) &&
                state.kind != k) {
                state.kind = k;
                // The ready-made periods write their dates into the two boxes; the last kind keeps
                // what is there as a starting point for editing.
                if (k != 6) state.fill_dates(now, adif_last_export);
            }
        }
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Dal");
        ImGui::SameLine();
        bool typed = date_field("##from", state.from_text);
        ImGui::SameLine();
        ImGui::TextUnformatted("al");
        ImGui::SameLine();
        typed |= date_field("##to", state.to_text);
        ImGui::SameLine();
        ImGui::TextUnformatted("(incluse)");
        // Any edit makes the period a chosen one, or the label would go on naming a period that
        // the boxes no longer show.
        if (typed) state.kind = 6;
        ui::wrapped_label("Date in UTC, come nel registro. Una casella vuota vuol dire senza limite.", 11.0f, MUTED());

        // Computed after the clicks and edits above, so the count and the bounds handed to the
        // export belong to what the boxes hold in this frame.
        const ExportView view = export_view(state, now, adif_last_export, log);
        if (view.last_export_note) ui::wrapped_label(*view.last_export_note, 11.5f, MUTED());
        ui::vspace(4.0f);
        ui::label(view.count_line.text, 12.5f, view.count_line.color);
        ui::vspace(4.0f);
        // Nothing to export, or another file job still present, blocks the button.
        ImGui::BeginDisabled(view.count == 0 || file_job.has_value());
        if (ImGui::Button("Esporta…")) requested = view.bounds;
        ImGui::EndDisabled();
        ImGui::SameLine();
        cancel = ImGui::Button("Annulla");
        if (view.any_contest) {
            ImGui::SameLine();
            contest_only = ImGui::Button("Solo un contest…");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("ADIF dei soli QSO di un contest, e Cabrillo per gli organizzatori");
        }
    }
    ImGui::End();

    // One outcome per frame, with the export first. The member is cleared before the next step is
    // called, so the window is already closed when that step runs.
    if (requested) {
        adif_export.reset();
        export_adif(requested->first, requested->second);
    } else if (contest_only) {
        adif_export.reset();
        open_settings(6);
    } else if (cancel || !open) {
        adif_export.reset();
    } else {
        // Stores this frame's edits; without it every click and typed character would be lost.
        adif_export = std::move(state);
    }
}

}  // namespace kyb_wom::app
