// The QSO state machine seen from the station's side: a message addressed to the station (decoded, chosen
// by the operator, or the next waiting caller) makes its sender the partner, waits in a queue, or is dropped.

#include <fmt/format.h>

#include <algorithm>

#include "app/clock.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Transmit message indices.
constexpr std::uint64_t TX1 = 0, TX2 = 1, TX3 = 2, TX4 = 3, TX5 = 4, TX6 = 5;

// The answer to a locator message in a contest: the exchange (Tx2) where the caller's locator is not the
// exchange, else straight to "R" and exchange (Tx3).
std::uint64_t contest_locator_answer(contest::Contest c) {
    return c == contest::Contest::ROUNDUP || c == contest::Contest::FIELD_DAY || c == contest::Contest::EU_VHF ? TX2
                                                                                                               : TX3;
}

}  // namespace

// Decides whether a message to the own call is acted on now, queued or dropped. A double-click
// skips the late-acknowledgement and busy checks and goes straight to accept_message(); in both
// cases a text without a recognised step ends here.
void KybApp::handle_to_me(const sim::Decode& decode, bool by_operator) {
    const std::string& text = decode.text;
    const std::string from = util::sender(text).value_or(std::string());
    const auto running = contest::from_byte(contest);
    const auto step = running ? contest::step(text) : util::message_step(text);
    const double now = now_utc();
    const bool calling_cq = tx_sel == TX6;

    if (!step) {
        if (!running && contest::parse_exchange(text))
            toast(fmt::format("{} ti manda uno scambio da contest: scegli il contest in Modo di lavoro", from),
                  AMBER());
        return;
    }

    // A 73 (or, in a contest, an RR73) that comes late: the QSO was logged already, or the station was
    // never in one with us.
    const bool late_ack = !by_operator && (*step == 5 || (running && *step == 4));
    // An acknowledgement from the current partner passes unchecked unless a CQ is selected. From
    // others it is dropped in a contest when no exchange or grid of theirs is held, and in either
    // mode when the QSO is already in the log or waiting as a draft.
    if (late_ack && !(from == dx_call && !calling_cq)) {
        if (running && !contest_state.exchanges.contains(from) && !contest_state.grids.contains(from)) return;
        // A QSO waiting in the confirmation window is logged as far as the partner is concerned.
        if (recent_entry(from, std::nullopt, LATE_ACK_WINDOW, now) || waiting_draft(from)) return;
    }

    if (!by_operator) {
        // The station is free to answer when it has no partner, hears its partner, or is calling
        // CQ. With auto_seq off the call is only announced.
        if (dx_call.empty() || from == dx_call || calling_cq) {
            if (!auto_seq) {
                toast(fmt::format("{} ti chiama", from), RED());
                return;
            }
        } else if (!running) {
            // Only opening messages (steps 0 and 1) enter the callers list, and each call once;
            // later steps just raise the toast.
            if ((*step == 0 || *step == 1) &&
                std::none_of(callers.begin(), callers.end(), [&](const Caller& c) { return c.call == from; })) {
                const auto words = util::split_ws(text);
                std::string locator = words.size() >= 3 && util::is_grid(words[2]) ? words[2] : std::string();
                callers.push_back(Caller{from, std::move(locator), decode.period, decode.snr});
            }
            toast(fmt::format("{} ti chiama (sei in QSO con {}){}", from, dx_call,
                              double_reply ? " · in coda per la risposta doppia" : ""),
                  AMBER());
            return;
        } else {
            if (*step >= 1 && *step <= 3) {
                // Removing the sender's older decode first keeps one entry per station, holding
                // its latest message, at the back of the queue.
                std::erase_if(contest_state.queue,
                              [&](const sim::Decode& d) { return util::sender(d.text).value_or("") == from; });
                contest_state.queue.push_back(decode);
                toast(fmt::format("{} ti chiama: in attesa dopo {}", from, dx_call), AMBER());
            }
            return;
        }
    }

    accept_message(decode, from, *step, by_operator, now);
}

// Makes the sender the partner, takes the locator or report out of the text, then selects the
// reply for the step received. Step 1 leads to Tx2 (in some contests Tx3), 2 to Tx3, 3 to Tx4, and
// 4 to Tx5 outside a contest.
void KybApp::accept_message(const sim::Decode& decode, const std::string& from, std::uint8_t step, bool by_operator,
                            double now) {
    const auto running = contest::from_byte(contest);
    const auto words = util::split_ws(decode.text);
    // Compared before dx_call is overwritten; afterwards the difference would be lost and the old
    // partner's grid and report would stay.
    const bool new_partner = from != dx_call;
    if (new_partner) {
        dx_grid.clear();
        dx_report.clear();
        start_qso(from, now);
    }
    dx_call = from;
    if (new_partner) contest_recall();
    repeat_count = 0;
    watchdog_start = now;
    watchdog_tripped = false;
    if (by_operator) {
        const std::string bare = util::clean_call(from);
        std::erase_if(hounds, [&](const Hound& h) { return h.call == bare; });
        std::erase_if(callers, [&](const Caller& c) { return c.call == bare; });
    }
    if (step == 1 && words.size() >= 3) dx_grid = words[2];
    const auto exchange = running ? contest::parse_exchange(decode.text) : std::nullopt;
    // A contest exchange may end in a locator, which then replaces dx_grid. It takes precedence
    // over the plain report branch below, where "R-12" is stored as "-12".
    if (exchange) {
        const std::string& last = words.back();
        if (util::is_grid(last) || contest::is_grid6(last)) dx_grid = last;
        dx_report = exchange->report;
        dx_exchange2 = exchange->exchange;
        plain_report = false;
    } else if ((step == 2 || step == 3) && words.size() >= 3) {
        dx_report = strip_leading_r(words[2]);
        plain_report = running.has_value();
    }
    // From step 3 on, the same partner keeps the report_snr already used, so a later decode at
    // another strength does not change it. It has to be settled before gen_msgs() runs.
    if (step <= 2 || new_partner) report_snr = decode.snr;
    gen_msgs();
    tx_parity = 1 - decode.period % 2;

    const std::string completed = fmt::format("QSO con {} completato", from);
    switch (step) {
        case 1:
            tx_sel = running ? contest_locator_answer(*running) : TX2;
            break;
        case 2:
            tx_sel = TX3;
            break;
        case 3:
            tx_sel = TX4;
            // The partner repeats its step 3 message within the grace time that qso_step_rule()
            // set after our RR73, so transmission is switched on again to repeat the RR73.
            if (contest_state.rr73_call == from && contest_state.rr73_until > now_utc()) tx_enabled = true;
            break;
        case 4:
        case 5:
            // In a contest RR73 and 73 both close the QSO at once, with no 73 sent in return.
            if (running) {
                log_qso();
                finish_qso(completed);
                refresh_tx_auto(now);
                return;
            }
            if (step == 5) {
                log_qso();
                tx_enabled = false;
                tx_sel = TX6;
                toast(completed, GREEN());
                return;
            }
            // RR73 outside a contest: the QSO is logged now, and the 73 still goes out unless
            // fh_mode is 2, which stops here and returns to Tx1.
            tx_sel = TX5;
            log_qso();
            if (fh_mode == 2) {
                tx_enabled = false;
                tx_sel = TX1;
                toast(completed, GREEN());
                return;
            }
            break;
        default:
            break;
    }

    if (by_operator) {
        tx_enabled = true;
        // After a double-click the running slot takes the new message at once; an automatic answer
        // goes through the stricter refresh_tx_auto().
        refresh_tx_now(now);
    } else {
        refresh_tx_auto(now);
    }
    toast(fmt::format("{} ti risponde:  {}", from, tx_msgs[std::min<std::uint64_t>(tx_sel, TX6)]), RED());
}

}  // namespace kyb_wom::app
