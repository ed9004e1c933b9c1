#pragma once
// What the contest card and the Contest tab show, computed without a window.

#include <optional>
#include <string>
#include <vector>

#include "app/cards/bars_logic.hpp"
#include "app/contest_ui/contest_state.hpp"
#include "contest/contest.hpp"

namespace kyb_wom::app {

class KybApp;

struct CardFigure {
    std::string caption;
    std::string value;
    Color color;
    bool operator==(const CardFigure&) const = default;
};

struct CardView {
    std::vector<CardFigure> figures;  // QSO, PUNTI, and MOLTIPL., TOTALE where the total multiplies
    std::vector<Shown> lines;         // last hour, own exchange, waiting callers, warnings
    bool can_save = false;            // "Salva i log…": the current session holds QSOs
};

CardView contest_card_view(const KybApp& app, contest::Contest running, double now);

// The note under the contest choice of the Contest tab.
std::string contest_note(std::optional<contest::Contest> running);
// "{name}  ·  {date}  ·  {n} QSO" of a session in the session list.
std::string session_label(const KybApp& app, const contest_ui::Session& session);

// "EDI" for an EU-VHF session, else "Cabrillo": the contest file kind in the save buttons.
std::string save_kind(const std::optional<contest_ui::Session>& picked);

}  // namespace kyb_wom::app
