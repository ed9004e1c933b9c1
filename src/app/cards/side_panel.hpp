#pragma once
// The QSO cards of the side panel and what their clicks and edits do to the application state. The cards
// call the actions in the frame in which the operator acts; each action is also callable without a window.

#include <cstddef>
#include <cstdint>

#include "app/kyb_app.hpp"
#include "app/cards/side_panel_view.hpp"
#include "app/ui/ui_kit.hpp"

namespace kyb_wom::app {

// The cards, each drawn inside its card frame by KybApp::side_panel.
void partner_card(KybApp& app);
void messages_card(KybApp& app);
void transmit_card(KybApp& app);

// A fixed-look button of the cards: 14-point text, corner radius 9, at least `min_size`.
inline ui::ButtonLook button_look(const SwitchLook& look, ImVec2 min_size) {
    return ui::ButtonLook{look.text_color, look.fill, look.stroke, 9.0f, TextSize::BUTTON, min_size};
}

// "Pulisci": the partner, its locator and what it sent are gone, the CQ is selected, the messages rebuilt.
void clear_partner(KybApp& app);
// After an edit of the call or locator field: both upper-cased, the messages rebuilt.
void partner_edited(KybApp& app);
// "Registra QSO": the confirm window opens with a draft of the current QSO, unless it is open already.
void open_log_draft(KybApp& app);
// A click on Tx(index + 1): selects it, counts as operator activity and puts it on the air when the own
// period's start window still allows.
void pick_message(KybApp& app, std::size_t index);
// The transmit switch; switching off during an own period stops that transmission.
void toggle_tx(KybApp& app);
// "■  Ferma TX": transmission, tune and the contest's automatic re-enabling all off.
void stop_tx(KybApp& app);
// "♪  Tune"; switching the carrier on drops the planned transmission.
void toggle_tune(KybApp& app);
// Applies the operating-mode row: `before` as the row began, `after` as the clicks left it.
void apply_mode_row(KybApp& app, const ModeRow& before, const ModeRow& after);
// "Svuota coda" of the double reply: callers and queue emptied.
void empty_reply_queue(KybApp& app);

}  // namespace kyb_wom::app
