// The side panel's cards in whole frames of the application: edits, clicks and what they change.

#include "app/cards/side_panel.hpp"

#include <gtest/gtest.h>

#include "panel_support.hpp"
#include "queue_entries.hpp"

namespace kyb_wom::app {
namespace {

// The tests act on the partner, messages and transmit cards through clicks and typing, then read
// the application's state. The cards share that state: an edit of the partner rebuilds the
// messages, the chosen message may replace the text on the air, and the operating mode decides
// what happens to the queues. The helpers turn a card and a widget label into an id. Message
// indexes start at 0, so "Tx3" is index 2 and the CQ is index 5.
struct SidePanel : PanelTest {
    bool without_audio() const override { return true; }
    ImGuiID partner(std::string_view widget) { return side({"partner", widget}); }
    ImGuiID message(int index, std::string_view widget) { return side({"messages", index, widget}); }
    ImGuiID transmit(std::string_view widget) { return side({"transmit", widget}); }

    // Moves the clock to `into` seconds into the next period of the transmit parity and makes it an own
    // transmission of `text`.
    void own_period(double into, const std::string& text) {
        const std::uint64_t next = app->slot + 1;
        // The parity is taken from the period itself, so the next period counts as an own one
        // whether its number is even or odd.
        app->tx_parity = next % 2;
        clock.set(period_start(next) + into);
        // This frame moves the application's slot to the new clock. The transmission is set after
        // it, so the change of period cannot touch it. A failed ASSERT here leaves only this
        // helper, not the test that called it.
        frame_once();
        ASSERT_EQ(app->slot, next);
        app->tx_slot = next;
        app->tx_text = text;
    }
};

TEST_F(SidePanel, TypedCallAndLocatorAreUpperCasedAndTheMessagesRebuilt) {
    type(partner("##call"), "q9ez");
    EXPECT_EQ(app->dx_call, "Q9EZ");
    EXPECT_EQ(app->tx_msgs[0], "Q9EZ Q1KMN JN35");
    // The rebuilt text is the same as the one before the locator was typed, so without this marker
    // a missing rebuild would go unnoticed.
    app->tx_msgs[0] = "edited by hand";
    type(partner("##grid"), "jn45");
    EXPECT_EQ(app->dx_grid, "JN45");
    EXPECT_EQ(app->tx_msgs[0], "Q9EZ Q1KMN JN35");  // rebuilt, and the partner's locator is not used
}

TEST_F(SidePanel, TheFieldBeingTypedIntoShowsTheUpperCaseText) {
    // While a field is active ImGui draws its own edit buffer, not the state.
    auto shown_while_editing = [&](ImGuiID id) {
        EXPECT_EQ(GImGui->ActiveId, id);
        EXPECT_EQ(GImGui->InputTextState.ID, id);
        // The buffer can be larger than the text, so the length comes from ImGui's own count. That
        // also checks that the count was updated along with the letters.
        return std::string(GImGui->InputTextState.TextA.Data, GImGui->InputTextState.CurLenA);
    };
    type(partner("##grid"), "jn45");
    EXPECT_EQ(shown_while_editing(partner("##grid")), "JN45");
    // The letters go straight to ImGui's input while the field is still active. They must land
    // after JN45, so the conversion to upper case may not move the cursor or end the edit.
    ImGui::GetIO().AddInputCharactersUTF8("ab");
    frame_once();
    EXPECT_EQ(shown_while_editing(partner("##grid")), "JN45AB");
    EXPECT_EQ(app->dx_grid, "JN45AB");
    leave_field();
    // A letter whose upper case is shorter in UTF-8 (dotless i, two bytes, gives I).
    type(partner("##call"), "q\u0131z");
    // The typed text is four bytes and the result three. A length that was not shortened with it
    // would leave a stray byte at the end.
    EXPECT_EQ(shown_while_editing(partner("##call")), "QIZ");
    EXPECT_EQ(app->dx_call, "QIZ");
}

TEST_F(SidePanel, EscapeLeavesAFieldAndKeepsWhatWasTyped) {
    type(partner("##call"), "q9ez");
    // By default ImGui answers Escape in a text field by putting back the text from before the
    // edit. Here the typed text has to survive, both in the state and in the messages built from
    // it.
    press_escape();
    EXPECT_EQ(GImGui->ActiveId, 0u);
    EXPECT_EQ(app->dx_call, "Q9EZ");
    EXPECT_EQ(app->tx_msgs[0], "Q9EZ Q1KMN JN35");
    type(partner("##grid"), "em79");
    press_escape();
    EXPECT_EQ(app->dx_grid, "EM79");
    type(message(5, "##text"), "CQ DX Q1KMN JN35");
    press_escape();
    EXPECT_EQ(GImGui->ActiveId, 0u);
    EXPECT_EQ(app->tx_msgs[5], "CQ DX Q1KMN JN35");
    // A few more frames would bring to light an old text that is restored late.
    for (int i = 0; i < 3; ++i) frame_once();
    EXPECT_EQ(app->tx_msgs[5], "CQ DX Q1KMN JN35");
}

TEST_F(SidePanel, TypedReportStopsAtItsLimitsAndRebuildsTheMessages) {
    app->dx_call = "Q9EZ";
    type(partner("##report"), "-45");
    // -45 stops at -30 and, below, 99 stops at 30. The messages write the report with its sign and
    // two digits, so they show the limited value too.
    EXPECT_EQ(app->report_snr, -30);
    EXPECT_EQ(app->tx_msgs[1], "Q9EZ Q1KMN -30");
    leave_field();
    type(partner("##report"), "99");
    EXPECT_EQ(app->report_snr, 30);
    EXPECT_EQ(app->tx_msgs[2], "Q9EZ Q1KMN R+30");
}

TEST_F(SidePanel, PulisciClearsThePartnerAndSelectsTheCq) {
    app->dx_call = "Q9EZ";
    app->dx_grid = "EM79";
    app->dx_report = "-08";
    app->dx_exchange2 = "0012";
    app->plain_report = true;
    app->report_snr = -7;
    app->tx_sel = 2;
    // The messages are filled for the partner first, so that the empty message 0 after the click
    // is the work of the button.
    app->gen_msgs();
    click(partner("Pulisci"));
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(app->dx_grid, "");
    EXPECT_EQ(app->dx_report, "");
    EXPECT_EQ(app->dx_exchange2, "");
    EXPECT_FALSE(app->plain_report);
    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_EQ(app->tx_msgs[0], "");
    EXPECT_EQ(app->tx_msgs[5], "CQ Q1KMN JN35");
    EXPECT_EQ(app->report_snr, -7);  // the report to send keeps its value
}

TEST_F(SidePanel, AHandLoggedQsoAfterPulisciDoesNotTakeTheAbandonedPartnersStart) {
    app->dx_call = "I4CJ";
    // The abandoned QSO began 360 s ago. Were its start kept, the entry below would carry it; with
    // the start dropped, the entry falls back to 60 s before now.
    app->start_qso("I4CJ", clock.now() - 360);
    frame_once();
    click(partner("Pulisci"));
    type(partner("##call"), "ik2abc");
    leave_field();
    click(partner("Registra QSO"));
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "IK2ABC");
    EXPECT_EQ(app->log_draft->time_on, clock.now() - 60);
}

TEST_F(SidePanel, RegistraQsoOpensTheConfirmWindowOnceAndNeverReplacesItsEntry) {
    app->dx_call = "Q9EZ";
    click(partner("Registra QSO"));
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "Q9EZ");
    // The name stands for an edit made in the confirm window. The next two clicks come with
    // another partner and from both cards, and neither may replace the waiting entry.
    app->log_draft->name = "Mario";
    app->dx_call = "Q4NHJ";
    click(partner("Registra QSO"));
    click(transmit("Registra QSO"));
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "Q9EZ");
    EXPECT_EQ(app->log_draft->name, "Mario");
}

TEST_F(SidePanel, TheTransmitCardsRegistraQsoWorksWithoutAPartner) {
    click(transmit("Registra QSO"));
    ASSERT_TRUE(app->log_draft);
    // The entry is opened with an empty call, so code that reads a draft cannot count on one being
    // there.
    EXPECT_EQ(app->log_draft->call, "");
}

TEST_F(SidePanel, PickingAMessageSelectsItAndRestartsTheWatchdog) {
    // A start of 0 cannot be mistaken for the current clock, so the restart shows.
    app->watchdog_start = 0.0;
    app->watchdog_tripped = true;
    click(message(2, "Tx3"));
    EXPECT_EQ(app->tx_sel, 2u);
    EXPECT_EQ(app->watchdog_start, clock.now());
    EXPECT_FALSE(app->watchdog_tripped);
}

TEST_F(SidePanel, PickingAMessageEarlyInAnOwnPeriodPutsItOnTheAir) {
    app->dx_call = "Q9EZ";
    app->gen_msgs();
    // One second into the period still counts as early, so the choice replaces the text under way:
    // the locator message gives way to the report, -10 at this point.
    own_period(1.0, app->tx_msgs[0]);
    click(message(2, "Tx3"));
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN R-10");
}

TEST_F(SidePanel, PickingAMessageChangesOnlyTheSelectionLateInTheOwnPeriodOrInFox) {
    app->dx_call = "Q9EZ";
    app->gen_msgs();
    // At 6.5 s it is too late to change the text on the air. The choice moves the selection, and
    // the message already going out stays.
    own_period(6.5, app->tx_msgs[0]);
    click(message(2, "Tx3"));
    EXPECT_EQ(app->tx_sel, 2u);
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN JN35");

    app->fh_mode = 1;
    own_period(1.0, app->tx_msgs[0]);
    // Message 3 is picked because 2 is already selected, so a change can be seen. The time is
    // early again, which leaves Fox operation as the reason why the text stays.
    click(message(3, "Tx4"));
    EXPECT_EQ(app->tx_sel, 3u);
    EXPECT_EQ(app->tx_text, "Q9EZ Q1KMN JN35");
}

TEST_F(SidePanel, AnEditedMessageGoesStraightIntoTheStateAndGeneraMessaggiOverwritesIt) {
    app->dx_call = "Q9EZ";
    app->gen_msgs();
    type(message(1, "##text"), "Q9EZ Q1KMN -15");
    EXPECT_EQ(app->tx_msgs[1], "Q9EZ Q1KMN -15");
    // Typing into a message does not select it: the CQ is still the one chosen.
    EXPECT_EQ(app->tx_sel, 5u);
    leave_field();
    click(side({"messages", "Genera messaggi"}));
    EXPECT_EQ(app->tx_msgs[1], "Q9EZ Q1KMN -10");
}

TEST_F(SidePanel, ParityChoiceAndAutomaticSequencing) {
    // The value matches the slot number modulo 2, so odd periods are 1. Odd is clicked first and
    // even second, so the second click has something to change back.
    click(side({"messages", "dispari (2°)"}));
    EXPECT_EQ(app->tx_parity, 1u);
    click(side({"messages", "pari (1°)"}));
    EXPECT_EQ(app->tx_parity, 0u);
    ASSERT_TRUE(app->auto_seq);
    click(side({"messages", "Sequenza automatica"}));
    EXPECT_FALSE(app->auto_seq);
}

TEST_F(SidePanel, TransmitSwitchStopsATransmissionUnderWayOnlyInAnOwnPeriod) {
    // ImGui takes the id from the ### on, so the switch is found under the same id whatever label
    // it shows.
    click(transmit("###tx_switch"));
    EXPECT_TRUE(app->tx_enabled);
    app->tx_slot = app->slot + 1;  // planned for a later period
    click(transmit("###tx_switch"));
    EXPECT_FALSE(app->tx_enabled);
    // The plan is for the next slot, not the current one, so switching off leaves it in place. In
    // the second half the transmission belongs to the current slot and is dropped.
    EXPECT_TRUE(app->tx_slot);

    app->tx_enabled = true;
    own_period(2.0, "CQ Q1KMN JN35");
    click(transmit("###tx_switch"));
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_FALSE(app->tx_slot);
}

TEST_F(SidePanel, FermaTxSwitchesEverythingOffWithAToast) {
    // The switch, the tune, the planned slot and the contest's RR73 call are all set beforehand,
    // so that clearing each of them can be seen.
    app->tx_enabled = true;
    app->tune = true;
    app->tx_slot = app->slot;
    app->contest_state.rr73_call = "Q9EZ";
    click(transmit("■  Ferma TX"));
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_FALSE(app->tune);
    EXPECT_FALSE(app->tx_slot);
    EXPECT_FALSE(app->contest_state.rr73_call);
    EXPECT_EQ(toast_text(), "Trasmissione fermata");
    EXPECT_EQ(app->current_toast->color, AMBER());
}

TEST_F(SidePanel, TuneOnDropsThePlannedTransmissionTuneOffLeavesItAlone) {
    app->tx_slot = app->slot;
    click(transmit("♪  Tune"));
    EXPECT_TRUE(app->tune);
    EXPECT_FALSE(app->tx_slot);
    // The first click cleared the slot. It is set again to show that ending the tune does not
    // cancel a transmission.
    app->tx_slot = app->slot;
    click(transmit("♪  Tune"));
    EXPECT_FALSE(app->tune);
    EXPECT_TRUE(app->tx_slot);
}

TEST_F(SidePanel, AudioFrequenciesTypedOutsideTheirRangeAreClampedAndCopied) {
    type(transmit("##tx_freq"), "3000");
    EXPECT_EQ(app->tx_freq, 2950.0f);
    leave_field();
    type(transmit("##rx_freq"), "50");
    EXPECT_EQ(app->rx_freq, 100.0f);
    // The field is left before the frequency is set from outside, so its edit buffer cannot
    // interfere with the new value.
    leave_field();
    // The fraction shows that the copy does not round; the value is exact as a float, so a plain
    // comparison works.
    app->rx_freq = 1234.5f;
    click(transmit("TX = RX"));
    EXPECT_EQ(app->tx_freq, 1234.5f);
    app->tx_freq = 777.0f;
    click(transmit("RX = TX"));
    EXPECT_EQ(app->rx_freq, 777.0f);
    click(transmit("Tieni ferma la frequenza TX"));
    EXPECT_FALSE(app->tx_hold);
}

TEST_F(SidePanel, ChangingTheOperatingModeMovesTheTransmitFrequencyAndEmptiesTheQueue) {
    // 1500 Hz is above the 1000 Hz the notices name as the border, and Fox moves it down to 300.
    // Further on, 800 Hz is below it, and Hound moves it up to 1200. Going back to normal keeps
    // the frequency.
    app->tx_freq = 1500.0f;
    app->hounds = {hound("Q9EZ", Hound::Waiting)};
    click(transmit("Fox (DXpedition)"));
    EXPECT_EQ(app->fh_mode, 1u);
    EXPECT_EQ(app->tx_freq, 300.0f);
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_EQ(toast_text(), "Modo Fox: rispondi a più stazioni insieme, sotto i 1000 Hz");

    // The queue is filled again and the notice removed, so that a second run of the mode change
    // would show up in either.
    app->hounds = {hound("Q9EZ", Hound::Waiting)};
    app->current_toast.reset();
    click(transmit("Fox (DXpedition)"));  // the selected mode again
    EXPECT_EQ(app->hounds.size(), 1u);
    EXPECT_FALSE(app->current_toast);

    app->tx_freq = 800.0f;
    click(transmit("Hound"));
    EXPECT_EQ(app->fh_mode, 2u);
    EXPECT_EQ(app->tx_freq, 1200.0f);
    EXPECT_EQ(toast_text(), "Modo Hound: chiama la Fox sopra i 1000 Hz");

    app->current_toast.reset();
    click(transmit("Normale"));
    EXPECT_EQ(app->fh_mode, 0u);
    EXPECT_EQ(app->tx_freq, 1200.0f);
    EXPECT_FALSE(app->current_toast);
}

TEST_F(SidePanel, ContestChoiceStartsTheChosenContestAndAnotherModeStopsIt) {
    app->fh_mode = 1;
    app->contest_config.kind = contest::Contest::EU_VHF;
    app->hounds = {hound("Q9EZ", Hound::Waiting)};
    click(transmit("Contest"));
    EXPECT_EQ(app->contest, contest::Contest::EU_VHF);
    EXPECT_TRUE(app->show_settings);
    EXPECT_EQ(app->settings_tab, 6);
    // Starting a contest returns to normal operation and empties the queues.
    EXPECT_EQ(app->fh_mode, 0u);
    EXPECT_TRUE(app->hounds.empty());

    // The window is closed by hand to show that stopping a contest does not open it, while
    // starting one does.
    app->show_settings = false;
    click(transmit("Normale"));
    EXPECT_EQ(app->contest, NO_CONTEST);
    EXPECT_FALSE(app->show_settings);
    EXPECT_EQ(toast_text(), "Contest spento: tornano i QSO normali");  // the mode itself did not change

    click(transmit("Contest"));
    app->tx_freq = 1500.0f;
    click(transmit("Fox (DXpedition)"));
    EXPECT_EQ(app->contest, NO_CONTEST);
    EXPECT_EQ(app->fh_mode, 1u);
    EXPECT_EQ(app->tx_freq, 300.0f);
    // Two things happen on this click, the contest stops and Fox starts, and the notice left on
    // screen is the one for Fox.
    EXPECT_EQ(toast_text(), "Modo Fox: rispondi a più stazioni insieme, sotto i 1000 Hz");
}

TEST_F(SidePanel, SvuotaCodaOfTheDoubleReplyEmptiesCallersAndQueue) {
    app->double_reply = true;
    app->callers = {caller("Q9EZ"), caller("Q4NHJ")};
    app->hounds = {hound("Q4NHJ", Hound::Answered)};
    // The button belongs to the queue just filled, so a frame is drawn before it is clicked.
    frame_once();
    click(transmit("Svuota coda"));
    EXPECT_TRUE(app->callers.empty());
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_EQ(toast_text(), "Coda svuotata");
}

TEST_F(SidePanel, RisposteDoppiaCheckBoxAndFoxQueueControls) {
    click(transmit("Risposta doppia"));
    EXPECT_TRUE(app->double_reply);
    // The double reply is still on here, yet the queue is handled as the Fox one: the missing
    // notice tells the two apart.
    app->fh_mode = 1;
    app->hounds = {hound("Q9EZ", Hound::Waiting, 0)};
    frame_once();
    app->current_toast.reset();
    click(transmit("Svuota coda"));
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_FALSE(app->current_toast);  // the Fox queue goes without a toast
}

TEST_F(SidePanel, FocusRowsAreAskedOnlyWithoutAPartnerInQso) {
    // Fox operation with two streams planned and the CQ selected: the card shows both stations.
    app->fh_mode = 1;
    app->multi_plan = {{"Q9EZ Q1KMN -07", 300.0f}, {"Q4NHJ Q1KMN -12", 360.0f}};
    const auto rows = app->multi_focus();
    ASSERT_EQ(rows.size(), 2u);
    // The rows are passed as a function, so the heading can ask for them only when it needs them.
    // With no partner and the CQ selected it does; with Q9CD's place taken by a real partner and
    // message 2 selected, the subtitle is that of a QSO.
    const PartnerHeading fox = partner_heading(app->dx_call, app->tx_sel, [&] { return app->multi_focus(); });
    EXPECT_EQ(fox.subtitle, "risposta doppia");
    EXPECT_EQ(fox.rows.size(), 2u);
    app->dx_call = "Q7CD";
    app->tx_sel = 2;
    EXPECT_EQ(partner_heading(app->dx_call, app->tx_sel, [&] { return app->multi_focus(); }).subtitle, "in QSO");
    frame_once();  // and the card draws either way
}

}  // namespace
}  // namespace kyb_wom::app
