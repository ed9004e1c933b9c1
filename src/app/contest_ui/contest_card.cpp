// The contest card at the top of the side panel while a contest runs: score, the last hour, the own exchange,
// who waits, warnings, and the buttons to save, to open the options and to switch the contest off.

#include <fmt/format.h>
#include <imgui.h>

#include "app/bands.hpp"
#include "app/contest_ui/contest_ui.hpp"
#include "app/contest_ui/contest_view.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"
#include "util/messages.hpp"

namespace kyb_wom::app {

namespace {

// Entries looked at for the last hour's count, newest first.
constexpr std::size_t LAST_HOUR_LOOK = 600;

// Caption and value share one column, so that the card can set the next figure beside it with
// SameLine.
void figure(const CardFigure& f) {
    ui::begin_column();
    ui::label(f.caption, 10.5f, MUTED());
    ui::label(f.value, 19.0f, f.color);
    ui::end_column();
}

}  // namespace

// Collects texts, colours and the save flag without drawing; contest_card calls it on each draw
// and lays out the result. The order of the pushes is the order on screen.
CardView contest_card_view(const KybApp& app, contest::Contest running, double now) {
    CardView v;
    const contest::Score& s = app.contest_state.score;
    v.figures.push_back({"QSO", std::to_string(s.qsos), TEXT()});
    v.figures.push_back({"PUNTI", std::to_string(s.points), TEXT()});
    // Contests without multipliers show only QSOs and points.
    if (running.multiplies()) {
        v.figures.push_back({"MOLTIPL.", std::to_string(s.mults), VIOLET()});
        v.figures.push_back({"TOTALE", contest_ui::thousands(s.total), GREEN()});
    }
    std::size_t last_hour = 0;
    // Bounds the work per draw on a long log, so the count cannot pass 600. It also keeps the
    // index below from running under zero.
    const std::size_t n = std::min(app.log.size(), LAST_HOUR_LOOK);
    for (std::size_t k = 0; k < n; ++k) {
        const LogEntry& e = app.log[app.log.size() - 1 - k];
        // An entry exactly 3600 seconds old no longer counts. Entries from before the configured
        // start are left out even if they carry the same contest key.
        if (e.contest == running.key() && now - e.time_off < 3600.0 && e.time_off >= app.contest_config.start)
            ++last_hour;
    }
    v.lines.push_back({fmt::format("Ultima ora: {} QSO", last_hour), MUTED()});
    // Extends the line just pushed, so nothing may be added between the two.
    if (s.dupes != 0) v.lines.back().text += fmt::format("  ·  doppi: {}", s.dupes);
    const bool next_caption = running == contest::Contest::ROUNDUP || running == contest::Contest::EU_VHF;
    v.lines.push_back({fmt::format("{}:  {}", next_caption ? "Prossimo scambio" : "Il tuo scambio",
                                   app.contest_config.my_exchange(running, app.own_grid())),
                       ACCENT()});
    std::string waiting;
    // A queued decode whose sender cannot be read adds no name and no comma.
    for (const sim::Decode& d : app.contest_state.queue)
        if (auto from = util::sender(d.text)) waiting += (waiting.empty() ? "" : ", ") + *from;
    // Tests the queue rather than the names, so the line appears even when no sender could be
    // read.
    if (!app.contest_state.queue.empty()) v.lines.push_back({"In attesa: " + waiting, AMBER()});
    const std::string band_text = band_label(app.band);
    if (!running.band_ok(band_text))
        v.lines.push_back({fmt::format("I {} non valgono per questo contest.", band_text), AMBER()});
    if (auto problem = app.contest_config.problem(running, app.own_grid())) v.lines.push_back({*problem, RED()});
    // With no QSO scored, the save button is greyed out.
    v.can_save = s.qsos != 0;
    return v;
}

void KybApp::contest_card(contest::Contest running, double now) {
    const CardView v = contest_card_view(*this, running, now);
    ui::card_title(VIOLET(), "Contest", running.display_name());
    for (std::size_t i = 0; i < v.figures.size(); ++i) {
        // The first figure starts a new line; the others continue it.
        if (i > 0) ImGui::SameLine(0.0f, 22.0f);
        figure(v.figures[i]);
    }
    for (const Shown& line : v.lines) ui::wrapped_label(line.text, 12.0f, line.color);
    ui::vspace(4.0f);
    ImGui::BeginDisabled(!v.can_save);
    if (ImGui::Button("Salva i log…")) {
        // Clears an earlier session choice before save_contest runs.
        contest_state.session_pick.reset();
        save_contest(0);
    }
    ImGui::EndDisabled();
    // Still refers to the save button, as EndDisabled adds no item. The flag lets the tooltip
    // appear while the button is disabled, when a plain hover test would fail.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Cabrillo per gli organizzatori e ADIF dei soli QSO del contest per il tuo registro");
    ImGui::SameLine();
    if (ImGui::Button("Opzioni contest")) open_settings(6);
    ImGui::SameLine();
    // The rest of this draw still uses the running contest and the view built above, both held by
    // value here.
    if (ImGui::Button("Spegni")) set_contest(std::nullopt);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Torna ai QSO normali; i QSO del contest restano nel registro");
}

}  // namespace kyb_wom::app
