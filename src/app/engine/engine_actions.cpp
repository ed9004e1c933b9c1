// The operator's choices turned into the sequencer's state: a double-clicked decode starts or continues a
// QSO, and a newly selected message replaces the one just started in the current own period.

#include <fmt/format.h>

#include <algorithm>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
// A second double-click on a station worked before calls it anyway within this time.
constexpr double WORKED_CONFIRM_WINDOW = 8.0;
}  // namespace

// Messages addressed to the own call go through handle_to_me(); the rest sets up a call to the
// sender from scratch, choosing partner, first message and transmit parity.
void KybApp::on_double_click(sim::Decode decode) {
    if (decode.own) return;
    rx_freq = decode.freq;
    if (!tx_hold) tx_freq = decode.freq;
    const std::string own = util::to_upper(util::trim(my_call));
    if (util::addressee(decode.text) == own) {
        handle_to_me(decode, true);
        return;
    }
    const double now = now_utc();
    const auto from = util::sender(decode.text);
    if (from && worked_status(*from) == 2) {
        // With a warning at second 100, a double-click on the same station at 107 goes through,
        // while one at 108 warns again and restarts the window.
        if (worked_warning && worked_warning->first == *from && now - worked_warning->second < WORKED_CONFIRM_WINDOW) {
            worked_warning.reset();
        } else {
            worked_warning = std::pair{*from, now};
            toast(fmt::format("{} è già collegata su {}: doppio clic di nuovo per chiamarla comunque", *from,
                              band_label(band)),
                  AMBER());
            return;
        }
    }

    std::string partner;
    std::string locator;
    const auto cq = util::cq_caller(decode.text);
    if (cq) {
        if (cq->first == own) return;
        std::tie(partner, locator) = *cq;
    } else {
        if (!from || *from == own) return;
        partner = *from;
        const auto words = util::split_ws(decode.text);
        // Outside a CQ the locator is the third word, and stays empty when that word is no grid.
        if (words.size() >= 3 && util::is_grid(words[2])) locator = words[2];
    }

    dx_call = partner;
    dx_grid = locator;
    dx_report.clear();
    contest_recall();
    start_qso(partner, now);
    report_snr = decode.snr;
    // Must come before the choice of tx_sel, which looks at whether tx_msgs[1] is blank.
    gen_msgs();
    std::erase_if(hounds, [&](const Hound& h) { return h.call == partner; });
    std::erase_if(callers, [&](const Caller& c) { return c.call == partner; });

    if (const auto running = contest::from_byte(contest)) {
        tx_sel = *running == contest::Contest::ROUNDUP || *running == contest::Contest::FIELD_DAY ? 1 : 0;
    } else if (cq && skip_tx1) {
        tx_sel = util::trim(tx_msgs[1]).empty() ? 0 : 1;
    } else {
        tx_sel = 0;
    }
    // Transmit in the periods the station does not use: a decode from period 7 gives parity 0, the
    // even periods.
    tx_parity = 1 - decode.period % 2;
    tx_enabled = true;
    watchdog_start = now;
    watchdog_tripped = false;
    // Set again by qso_step_rule() once a period with the opening call has ended, so repeats are
    // not counted before that.
    qso_active = false;
    repeat_count = 0;
    refresh_tx_now(now);
    toast(fmt::format("Chiamo {}:  {}", dx_call, tx_msgs[tx_sel]), ACCENT());
}

// Swaps the text of a transmission already assigned to the current slot, as long as the start
// window is open. A blank or unchanged message leaves it alone.
void KybApp::refresh_tx_now(double now) {
    if (tx_slot != slot || fh_mode == 1) return;
    if (!(now - static_cast<double>(slot) * period_len() < mode_info(mode).start_window)) return;
    const std::string& selected = tx_msgs[std::min<std::uint64_t>(tx_sel, 5)];
    if (selected == tx_text || util::trim(selected).empty()) return;
    tx_text = selected;
    audio_slot.reset();
}

// The cautious form, for changes the operator did not ask for. Once audio_slot names the current
// slot, a CQ may still be replaced, but a multi-stream plan or a text with ';' stays, and other
// texts change only if the first word is the same, so a message under way does not switch to
// another station.
void KybApp::refresh_tx_auto(double now) {
    if (!(tx_slot == slot && audio_slot == slot)) return refresh_tx_now(now);
    if (!multi_plan.empty()) return;
    if (is_cq_text(tx_text)) return refresh_tx_now(now);
    if (tx_text.find(';') != std::string::npos) return;
    if (first_word(tx_msgs[std::min<std::uint64_t>(tx_sel, 5)]) == first_word(tx_text)) refresh_tx_now(now);
}

}  // namespace kyb_wom::app
