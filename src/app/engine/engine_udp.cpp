// The UDP link seen from the engine: opening it from the settings, the tick of each frame (heartbeat,
// status, the announcement of logged QSOs, requests), the decodes and band changes it reports, and what each
// request of a companion program does to the station.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "instance/instance.hpp"
#include "util/messages.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// The periods here are in seconds and are compared against now_utc() times in udp_step; the two
// ANNOUNCE_*_DX values are waits before a logged QSO goes out, and ANNOUNCE_HOLD is how long it
// stays held afterwards.
constexpr double HEARTBEAT_EVERY = 15.0;
constexpr double STATUS_EVERY = 15.0;
constexpr double ANNOUNCE_SAME_DX = 0.3;
constexpr double ANNOUNCE_OTHER_DX = 1.5;
constexpr double ANNOUNCE_HOLD = 2.5;
constexpr float REPLY_MATCH_HZ = 2.0f;
constexpr std::size_t REPLAY_ROWS = 100;

// Special operation code of the Status: by the running contest, else by the operation (normal, Fox, Hound).
std::uint8_t special_operation(const KybApp& app) {
    // A running contest wins over the Fox/Hound setting. The table is indexed by the contest's
    // index(), so its order must follow the order of the contests.
    constexpr std::array<std::uint8_t, 6> BY_CONTEST = {5, 8, 4, 3, 2, 1};
    constexpr std::array<std::uint8_t, 3> BY_OPERATION = {0, 6, 7};
    if (auto c = contest::from_byte(app.contest)) return BY_CONTEST[c->index()];
    // An fh_mode beyond the table gives 0, the same code as normal operation.
    return app.fh_mode < BY_OPERATION.size() ? BY_OPERATION[app.fh_mode] : 0;
}

// Tuning counts at once. Otherwise the transmission must belong to the current period, and the
// result turns false once the signal's length plus the 0.5 s start delay has passed: a 12.6 s
// signal ends the state 13.1 s into the period.
bool transmitting(const KybApp& app, double now) {
    if (app.tune) return true;
    if (!app.tx_slot || *app.tx_slot != app.slot) return false;
    const ModeInfo& m = mode_info(app.mode);
    return now - static_cast<double>(app.slot) * m.period < static_cast<double>(m.tx_length()) + 0.5;
}

// The text udp_step compares to see whether a new Status is due. Decoding, watchdog, special
// operation and period length are left out, so a change in one of those alone sends nothing and
// travels with the next Status, at the latest after STATUS_EVERY.
std::string status_signature(const udp::StatusInfo& s) {
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", s.dial_hz, s.mode, s.dx_call, s.dx_grid, s.report,
                       s.tx_enabled, s.transmitting, s.rx_df, s.tx_df, s.de_call, s.de_grid, s.tx_message);
}

}  // namespace

// Builds a Status from the current state without sending it. shown_dx() supplies call, grid and
// report in that order, and udp_announce_at_exit overwrites those fields for QSOs still to be
// reported.
udp::StatusInfo KybApp::status_info(double now) const {
    const ModeInfo& m = mode_info(mode);
    udp::StatusInfo s;
    s.dial_hz = udp::mhz_to_hz(dial_mhz());
    s.mode = std::string(m.name);
    const auto dx = shown_dx();
    s.dx_call = dx[0];
    s.dx_grid = dx[1];
    s.report = dx[2];
    s.tx_enabled = tx_enabled;
    s.transmitting = transmitting(*this, now);
    s.decoding = decoding;
    s.rx_df = udp::audio_hz(rx_freq);
    s.tx_df = udp::audio_hz(tx_freq);
    s.de_call = my_call;
    s.de_grid = my_grid;
    s.watchdog = watchdog_tripped;
    s.special_op = special_operation(*this);
    s.tr_period = m.udp_tr_period;
    // Several planned streams are reported by the first one's text. A single running transmission
    // shows tx_text, what is really on the air; when idle the selected message is shown, and a
    // selection out of range falls back to index 5.
    if (!multi_plan.empty()) {
        s.tx_message = multi_plan.front().first;
    } else if (s.transmitting) {
        s.tx_message = tx_text;
    } else {
        s.tx_message = tx_msgs[tx_sel < tx_msgs.size() ? tx_sel : 5];
    }
    return s;
}

void KybApp::udp_apply() {
    // Releasing the old link sends its Close with the old id.
    udp.reset();
    // Dropping the receiver makes the answer of an earlier lookup irrelevant, so a slow one cannot
    // open a link with settings that have since changed.
    udp_lookup.reset();
    udp_open_error.clear();
    if (udp_config.enabled && !screenshot) {
        if (udp::needs_lookup(util::trim(udp_config.host))) {
            // A name may take seconds to look up: that happens off the GUI thread, and the link opens in the
            // frame that gets the answer.
            auto [tx, rx] = util::channel<util::Result<platform::UdpEndpoint>>();
            // Host and port are copied into the thread because it is detached and must not touch
            // the app, whose settings may change while it runs.
            std::thread([tx = std::move(tx), host = util::trim(udp_config.host), port = udp_config.port] {
                tx.send(udp::resolve_target(host, port));
            }).detach();
            udp_lookup = std::move(rx);
        } else {
            udp_open(udp::resolve_target(util::trim(udp_config.host), udp_config.port));
        }
    }
    // Runs whether or not a link was opened. After a name lookup the link does not exist yet here,
    // so udp_step repeats the check once it does.
    jtalert_check(true);
}

// Takes the target from a direct resolve or from the lookup thread. A failed target is turned into
// a failed link, so both kinds of error end in udp_open_error and leave udp unset.
void KybApp::udp_open(util::Result<platform::UdpEndpoint> target) {
    const udp::UdpConfig& config = udp_config;
    auto link = target ? udp::UdpLink::open(config, *target, instance::rig_name())
                       : util::Result<udp::UdpLink>(util::Err{target.error()});
    if (!link) {
        udp_open_error = link.error();
        return;
    }
    link->heartbeat();
    udp = std::move(*link);
    heartbeat_at = now_utc();
    // A real signature contains separators and so never equals the empty text: clearing it makes
    // the next udp_step send a Status at once, whatever the timer says.
    udp_status_last.clear();
}

// One frame of the link. The order matters: a logged QSO is taken up before the Status is built,
// and it is announced only after that Status has updated status_dx_call.
void KybApp::udp_step(double now) {
    if (udp_lookup) {
        if (auto answer = udp_lookup->try_recv()) {
            udp_lookup.reset();
            udp_open(std::move(*answer));
            if (udp) jtalert_check(true);
        }
    }
    if (!udp) return;
    if (now - heartbeat_at > HEARTBEAT_EVERY) {
        udp->heartbeat();
        heartbeat_at = now;
    }
    // Logged QSOs are announced one at a time; the next stays in the queue until the held one is
    // released.
    if (!udp_log_held && !udp_log_queue.empty()) {
        HeldLog held;
        held.entry = std::move(udp_log_queue.front());
        udp_log_queue.pop_front();
        // The wait is short when the last Status already named this call and longer when receivers
        // first have to see the DX change. Taken up at t = 100 s, the entry is due at 100.3 s or
        // 101.5 s.
        held.udp_log_due_at = now + (held.entry.call == status_dx_call ? ANNOUNCE_SAME_DX : ANNOUNCE_OTHER_DX);
        udp_log_held = std::move(held);
        // Forces a fresh Status in this same frame, a few lines below.
        udp_status_last.clear();
    }
    const udp::StatusInfo s = status_info(now);
    std::string signature = status_signature(s);
    if (signature != udp_status_last || now - status_sent_at > STATUS_EVERY) {
        udp->status(s);
        udp_status_last = std::move(signature);
        status_sent_at = now;
        // Remembers the DX call last sent, not the one now shown: the announcement relies on what
        // receivers have been told.
        status_dx_call = s.dx_call;
    }
    if (udp_log_held) {
        HeldLog& h = *udp_log_held;
        // Two conditions must hold: the wait is over and the last Status named this very call.
        // Until both do, the entry stays held and those behind it wait.
        if (!h.udp_log_held_sent && now >= h.udp_log_due_at && h.entry.call == status_dx_call) {
            udp_send_logged(h.entry);
            h.udp_log_held_sent = true;
            // The entry is kept for another 2.5 s after sending; one sent at 101.5 s is released
            // at 104.0 s at the earliest.
            h.udp_log_release_at = now + ANNOUNCE_HOLD;
        } else if (h.udp_log_held_sent && now >= h.udp_log_release_at) {
            udp_log_held.reset();
            // The Status of this frame has already been dealt with, so the forced one goes out in
            // the next frame, without the held entry.
            udp_status_last.clear();
        }
    }
    // Always drained, so the statistics see every datagram; obeyed only while requests are accepted.
    std::vector<udp::Request> requests = udp->poll();
    if (!udp_config.accept) return;
    for (const udp::Request& r : requests) {
        udp_request(r);
        if (!udp) return;  // a request may have switched the link off
    }
}

// Copies the log entry into the message form. Own call and grid are not part of the entry and come
// from the present settings; the frequency is converted from MHz to Hz.
udp::QsoLogged KybApp::qso_logged_of(const LogEntry& e) const {
    udp::QsoLogged q;
    q.time_off = e.time_off;
    q.time_on = e.time_on;
    q.dx_call = e.call;
    q.dx_grid = e.grid;
    q.tx_hz = udp::mhz_to_hz(e.freq_mhz);
    q.mode = e.mode;
    q.rst_sent = e.rst_sent;
    q.rst_rcvd = e.rst_rcvd;
    q.power = e.power;
    q.comment = e.comment;
    q.name = e.name;
    q.my_call = my_call;
    q.my_grid = my_grid;
    q.exch_sent = e.exch_sent;
    q.exch_rcvd = e.exch_rcvd;
    return q;
}

// Sends each QSO twice, as a structured message and as an ADIF record, so that receivers of either
// form get it.
void KybApp::udp_send_logged(const LogEntry& e) {
    if (!udp) return;
    udp->qso_logged(qso_logged_of(e));
    udp->logged_adif(adif_record(e));
}

// Used for fresh decodes with is_new true and by the Replay request with false. Rows of the
// station's own transmissions are skipped, and without a link nothing happens.
void KybApp::udp_send_decodes(const std::vector<sim::Decode>& decodes, bool is_new) {
    if (!udp) return;
    const ModeInfo& m = mode_info(mode);
    for (const sim::Decode& d : decodes) {
        if (d.own) continue;
        udp->decode(is_new, udp::period_time_ms(d.period, m.period), d.snr, d.dt, udp::audio_hz(d.freq), m.udp_marker,
                    d.text);
    }
}

// Sends at exit what udp_step would have spread over several seconds: each pending QSO gets its
// own Status and announcement, with pause() after it in place of the timed waits. Both the held
// entry and the queue are empty afterwards.
void KybApp::udp_announce_at_exit(const std::function<void()>& pause) {
    std::vector<LogEntry> pending;
    // An entry already announced but not yet released is left out, or it would be reported twice.
    // The held one goes first because it left the queue before the others.
    if (udp_log_held && !udp_log_held->udp_log_held_sent) pending.push_back(std::move(udp_log_held->entry));
    udp_log_held.reset();
    for (LogEntry& e : udp_log_queue) pending.push_back(std::move(e));
    udp_log_queue.clear();
    const double now = now_utc();
    for (const LogEntry& e : pending) {
        if (udp) {
            // Starts from the ordinary Status, then names this QSO's DX and clears transmit text
            // and activity flags, so that the receiver sees an idle station working that call.
            udp::StatusInfo s = status_info(now);
            s.dx_call = e.call;
            s.dx_grid = e.grid;
            s.report = e.rst_sent;
            s.tx_message.clear();
            s.tx_enabled = s.transmitting = s.decoding = s.watchdog = false;
            s.special_op = 0;
            udp->status(s);
            udp_send_logged(e);
        }
        // Called for every pending entry, even when there is no link to send on.
        pause();
    }
    udp.reset();
}

// ---- requests ----

namespace {

// Visitor with one overload per request type. It works directly on the app and lives only for one
// call; now is read once, so a request sees a single time throughout.
struct RequestDoer {
    KybApp& app;
    double now;

    void operator()(const udp::Reply& r) const {
        const float df = static_cast<float>(r.df);
        // Searches from the newest row back, so a message heard several times is answered at its
        // latest reception. Text must match exactly and frequency to less than 2 Hz.
        for (auto it = app.activity.rbegin(); it != app.activity.rend(); ++it) {
            const sim::Decode* d = it->decode();
            if (d && d->text == r.message && std::fabs(d->freq - df) < REPLY_MATCH_HZ) {
                app.on_double_click(*d);
                return;
            }
        }
        const double period = app.period_len();
        // The request carries only milliseconds since midnight, so today's UTC date is added:
        // 43,215,000 ms becomes 12:00:15 today.
        const double t = static_cast<double>(r.time_ms) / 1000.0 + std::floor(now / 86400.0) * 86400.0;
        sim::Decode d;
        d.label = fmt_time(t, "%H%M%S");
        d.text = r.message;
        // The added 0.1 s keeps a start time that rounding put just below a boundary in its own
        // period: with 15 s periods, 29.999 s gives 2 rather than 1.
        d.period = util::sat_cast<std::uint64_t>(std::floor((t + 0.1) / period));
        d.snr = r.snr;
        d.dt = static_cast<float>(r.dt);
        d.freq = df;
        d.own = false;
        app.on_double_click(std::move(d));
    }

    void operator()(const udp::HaltTx& h) const {
        app.tx_enabled = false;
        // With auto_only a transmission already under way, or a tune, carries on and only later
        // ones are prevented; otherwise both are dropped at once.
        if (!h.auto_only) {
            app.tx_slot.reset();
            app.tune = false;
        }
        app.contest_state.rr73_call.reset();
        app.toast("TX fermata da un altro programma", AMBER());
    }

    void operator()(const udp::FreeText& f) const {
        const std::string text = util::trim(f.text);
        // Blank text keeps the existing free message, yet a send request still selects index 4 and
        // enables transmission.
        if (!text.empty()) app.tx_msgs[4] = util::to_upper(text);
        if (f.send) {
            app.tx_sel = 4;
            app.tx_enabled = true;
        }
    }

    void operator()(const udp::Location& l) const {
        const std::string grid = util::to_upper(util::trim(l.locator));
        // A locator that is too short or cannot be converted leaves the own grid and the messages
        // as they were.
        if (grid.size() < 4 || !util::grid_to_latlon(grid)) return;
        app.my_grid = grid;
        app.gen_msgs();
    }

    void operator()(const udp::HighlightCallsign& h) const {
        const std::string key = util::to_upper(util::trim(h.call));
        // A request with neither colour removes the call's entry. Otherwise both colours are
        // replaced together, so one that is absent does not keep its former value.
        if (h.background || h.foreground) {
            app.highlights[key] = {h.background, h.foreground};
        } else {
            app.highlights.erase(key);
        }
    }

    void operator()(const udp::Configure& c) const {
        const std::string mode_text = util::trim(c.mode);
        for (std::uint8_t i = 0; i < MODES.size(); ++i) {
            // Only an exact mode name other than the current one causes a switch; an empty or
            // unknown name changes nothing. The band is passed on unchanged.
            if (mode_text == MODES[i].name && i != app.mode) app.change_band_or_mode(app.band, i);
        }
        // Keeps the receive frequency within 100 to 2950 Hz: a request for 50 becomes 100.
        if (c.rx_df) app.rx_freq = static_cast<float>(std::clamp<std::uint32_t>(*c.rx_df, 100, 2950));
        const std::string call = util::to_upper(util::trim(c.dx_call));
        if (!call.empty()) {
            // Compared before dx_call is overwritten below. Repeating the current call must not
            // restart the QSO or lose its report, though the grid is taken over either way.
            const bool changed = call != app.dx_call;
            if (changed) {
                app.start_qso(call, now);
                app.dx_report.clear();
            }
            app.dx_call = call;
            app.dx_grid = util::to_upper(util::trim(c.dx_grid));
            if (changed) app.contest_recall();
        }
        // Comes last so that the messages are generated from the DX call and grid just set.
        if (c.generate) {
            app.gen_msgs();
            const auto running = contest::from_byte(app.contest);
            const bool tx2 =
                running && (*running == contest::Contest::ROUNDUP || *running == contest::Contest::FIELD_DAY);
            // ROUNDUP and FIELD_DAY begin with the second message, index 1; everything else begins
            // with the first.
            app.tx_sel = tx2 ? 1 : 0;
        }
    }

    void operator()(const udp::Clear& c) const {
        if (c.window == 0 || c.window == 2) app.activity.clear();
        if (c.window == 1 || c.window == 2) app.rx_list.clear();
    }

    void operator()(const udp::Replay&) const {
        // The newest decode rows, taken from the end of the list so that a long list costs nothing extra.
        std::vector<sim::Decode> rows;
        for (auto it = app.activity.rbegin(); it != app.activity.rend() && rows.size() < REPLAY_ROWS; ++it)
            if (const sim::Decode* d = it->decode()) rows.push_back(*d);
        // Rows were gathered newest first; reversing sends them in the order of the list, oldest
        // first.
        std::reverse(rows.begin(), rows.end());
        app.udp_send_decodes(rows, false);
    }
};

}  // namespace

// The variant picks the overload by its type, so adding a request type without one fails to
// compile.
void KybApp::udp_request(const udp::Request& request) { std::visit(RequestDoer{*this, now_utc()}, request); }

}  // namespace kyb_wom::app
