// Work around the period clock: what happens when a period ends (simulated decodes, the Fox log, the own rows,
// the simulator's answer, the QSO step), the late transmit start, the Hound frequency floor, the transmit
// watchdog, the own-transmission history with the waterfall pause, and the expiry of the waterfall labels.

#include <fmt/format.h>

#include <string>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
constexpr double SAME_QSO_WINDOW = 900.0;
constexpr double HISTORY_AGE = 900.0;
constexpr double TAG_LINGER = 120.0;
constexpr float HOUND_FLOOR_HZ = 1000.0f;
// The key goes down 0.5 s after the period start and the last symbol leaves 0.3 s after the transmission.
constexpr double TX_LEAD = 0.5;
constexpr double TX_TAIL = 0.3;
// The third unanswered transmission gives up: repeat_count reaches 3, which is above 2.
// accept_message() sets the count back to 0.
constexpr std::uint32_t MAX_REPEATS = 2;
}  // namespace

// Closes period p. fox_log() runs before the tx_slot check because it also has work to do when
// nothing was sent.
void KybApp::period_work(std::uint64_t p) {
    const double start = static_cast<double>(p) * period_len();
    const std::string label = fmt_time(start, "%H%M%S");
    if (audio_source == 0 && sim.period == static_cast<std::int64_t>(p)) add_decodes(sim.decode(label), p, false);
    // counted_decodes belongs to counted_period, so a period in which nothing was counted gives 0
    // instead of an older figure.
    last_period_decodes = counted_period == p ? counted_decodes : 0;
    fox_log(p);
    if (tx_slot != p) return;

    // A multi-stream plan gives one own row per stream; otherwise the single tx_text and tx_freq
    // make the only row.
    std::vector<std::pair<std::string, float>> streams = multi_plan;
    if (streams.empty()) streams.emplace_back(tx_text, tx_freq);
    for (auto& [text, freq] : streams) rx_list.push_back(sim::Decode{label, text, p, 0, 0.0f, freq, true});
    if (audio_source == 0) sim.hear_me(tx_text, p % 2, tx_freq);
    if (!multi_plan.empty()) {
        qso_active = true;
    } else {
        qso_step_rule();
    }
}

// If p was transmitted, the finished hounds go to the log; if not, they are discarded and the
// queue is restored from its snapshot.
void KybApp::fox_log(std::uint64_t p) {
    if (tx_slot == p) {
        std::vector<Hound> done = std::move(hounds_done);
        hounds_done.clear();
        const std::string band_text = band_name();
        for (const Hound& h : done) {
            const double t = now_utc();
            // A hound worked on this band within the last 900 s updates its entry instead of
            // adding a second one: a new report overwrites the old, a locator only fills an empty
            // field.
            if (auto i = recent_entry(h.call, band_text, SAME_QSO_WINDOW, t)) {
                LogEntry& e = log[*i];
                if (!h.their_report.empty()) e.rst_rcvd = h.their_report;
                if (e.grid.empty()) e.grid = h.locator;
                save_log_changed(*i);
                continue;
            }
            LogEntry e;
            e.time_text = fmt_time(t, "%d/%m/%Y %H:%M");
            e.call = h.call;
            e.grid = h.locator;
            e.band = band_text;
            e.rst_sent = h.report;
            e.rst_rcvd = h.their_report;
            e.power = std::to_string(tx_power_w);
            e.comment = fh_mode == 1 ? "Fox" : "";
            e.mode = std::string(mode_info(mode).name);
            e.time_off = t;
            e.time_on = h.queued_at;
            // The audio offset in Hz is added to the dial in MHz: 14.074 with 1500 Hz gives
            // 14.0755.
            e.freq_mhz = dial_mhz() + static_cast<double>(tx_freq) / 1e6;
            commit_log(std::move(e));
        }
    } else {
        hounds_done.clear();
        // The transmission planned for p did not happen: the queue returns to where it stood before the plan.
        if (hound_snapshot.second && hound_snapshot.first == static_cast<std::int64_t>(p))
            hounds = *hound_snapshot.second;
    }
    // Snapshots for p or earlier are spent; one already taken for a later period is kept.
    if (hound_snapshot.second && hound_snapshot.first <= static_cast<std::int64_t>(p)) hound_snapshot.second.reset();
}

// Advances the QSO by the text just sent, not by tx_sel, which may have changed during the period.
void KybApp::qso_step_rule() {
    const bool in_contest = contest::from_byte(contest).has_value();
    const auto step = in_contest ? contest::step(tx_text) : util::message_step(tx_text);
    if (!step) return;
    switch (*step) {
        case 0:
            qso_active = true;
            break;
        case 1:
        case 2:
            if (!qso_active || dx_call.empty()) break;
            if (++repeat_count > MAX_REPEATS) finish_qso(fmt::format("{} non risponde più", dx_call));
            break;
        case 3:
            if (!in_contest || !qso_active || dx_call.empty()) break;
            // Step 3 counts as a repeat only in a contest, and only when the text sent was
            // addressed to the present partner.
            if (util::addressee(tx_text) == dx_call) ++repeat_count;
            if (repeat_count > MAX_REPEATS) finish_qso(fmt::format("{} non risponde più", dx_call));
            break;
        case 4:
            if (in_contest) {
                // Recorded before finish_qso(), while dx_call still names this partner.
                // accept_message() reads both fields to decide whether the RR73 may be repeated.
                contest_state.rr73_call = dx_call;
                contest_state.rr73_until = now_utc() + mode_info(mode).rr73_grace;
            }
            log_qso();
            finish_qso(fmt::format("QSO con {} completato", dx_call));
            break;
        case 5:
            log_qso();
            tx_enabled = false;
            tx_sel = 5;
            break;
        default:
            break;
    }
}

// Covers transmission being enabled after the period has begun: the slot must have the right
// parity, hold no transmission yet and still be inside the start window. tx_slot is set only if
// plan_tx() succeeds.
void KybApp::late_tx_start(double now) {
    if (tx_slot || !tx_enabled || tune || slot % 2 != tx_parity) return;
    if (now - static_cast<double>(slot) * period_len() >= mode_info(mode).start_window) return;
    if (util::trim(tx_msgs[tx_sel < tx_msgs.size() ? tx_sel : 5]).empty()) return;
    if (plan_tx()) tx_slot = slot;
}

void KybApp::hound_tx_floor() {
    if (fh_mode == 2 && tx_freq < HOUND_FLOOR_HZ) tx_freq = HOUND_FLOOR_HZ;
}

void KybApp::tx_watchdog(double now) {
    if (!tx_enabled) {
        watchdog_armed = false;
        return;
    }
    // The first frame with transmission enabled starts the count; on_double_click() and
    // accept_message() move watchdog_start forward afterwards.
    if (!watchdog_armed) {
        watchdog_start = now;
        watchdog_armed = true;
        watchdog_tripped = false;
    }
    if (tx_watchdog_min == 0 || fh_mode == 1) return;
    // With a limit of 6 minutes, 360 s still passes and anything beyond trips. A limit of 0 or
    // fh_mode 1 turns the check off.
    if (now - watchdog_start <= static_cast<double>(tx_watchdog_min) * 60.0) return;
    tx_enabled = false;
    // Clearing the slot also keeps period_work() from treating this period as transmitted.
    tx_slot.reset();
    watchdog_armed = false;
    watchdog_tripped = true;
    toast(fmt::format("Watchdog: trasmissione fermata dopo {} minuti senza risposte né clic", tx_watchdog_min),
          AMBER());
}

void KybApp::tx_history_step(double now) {
    const double into = now - static_cast<double>(slot) * period_len();
    const bool transmitting =
        tune || (tx_slot == slot && into < static_cast<double>(mode_info(mode).tx_length()) + TX_LEAD + TX_TAIL);
    // The waterfall's paused state marks a transmission already recorded, so each gets one history
    // entry. set_paused() therefore has to come after this test.
    if (transmitting && !waterfall.paused) {
        tx_history.emplace_back(now, tune ? std::string("TUNE") : "TX  " + tx_text);
        std::erase_if(tx_history, [&](const auto& h) { return now - h.first >= HISTORY_AGE; });
    }
    waterfall.set_paused(transmitting, now);
}

void KybApp::expire_tags(double now) {
    // A label whose until is 1000 disappears at 1120.
    std::erase_if(tags, [&](const Tag& t) { return t.until <= now - TAG_LINGER; });
}

}  // namespace kyb_wom::app
