// The web remote seen from the frame: starting and stopping the server, and carrying out the phone's
// commands in the order they arrived.

#include <fmt/format.h>

#include <cmath>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Only this many of the newest activity rows are searched for the decode the phone names; an older
// one counts as gone.
constexpr std::size_t REPLY_SEARCH_ROWS = 400;
// A tune started from the phone ends when the phone stops asking for this long.
constexpr double PHONE_TUNE_SILENCE = 15.0;

// Nearest half decibel: 3.3 doubles to 6.6, rounds to 7 and gives 3.5.
float half_db(float v) { return std::round(2.0f * v) / 2.0f; }

// The start time in whole seconds is the identity, so editing the call or the reports of a draft
// does not change it.
std::string entry_id(const LogEntry& e) { return fmt::format("{}", std::llround(e.time_on)); }

}  // namespace

// The running server is dropped first, so a call always starts over from the current settings;
// with the remote disabled, or in screenshot mode, it simply stays stopped with no error.
void KybApp::remote_apply() {
    remote.reset();
    remote_error.clear();
    if (!remote_enabled || screenshot) return;
    // The remote can key the transmitter: it never runs without a PIN.
    if (util::trim(remote_pin).empty()) remote_pin = remote::random_pin();
    // The length counts characters, not bytes, without the outer blanks. An empty PIN was replaced
    // above, but a short one is refused with an error.
    if (util::char_count(util::trim(remote_pin)) < remote::MIN_PIN) {
        remote_error = std::string(remote::SHORT_PIN);
        return;
    }
    auto started = remote::Remote::start(remote_port, remote_pin);
    if (started) {
        remote = std::move(*started);
    } else {
        remote_error = fmt::format("porta {} non disponibile: {}", remote_port, started.error());
    }
}

void KybApp::remote_tick(double now) {
    if (!remote) return;
    // A tune that ended some other way drops the phone's claim, otherwise a later tune started at
    // the PC would be stopped by the phone's silence.
    if (!tune) remote_tune = false;
    // Measured on the system clock, not on the frame's now: with the last authorised request at
    // 100.0 the tune still runs at 115.0 and stops just after.
    if (remote_tune && system_now() - remote->last_authorised() > PHONE_TUNE_SILENCE) {
        tune = false;
        remote_tune = false;
        toast("Tune fermato: il telefono non risponde più", AMBER());
    }
    std::vector<remote::RemoteCmd> cmds = remote->poll();
    // A command from the phone counts as operator presence: the watchdog restarts before the
    // commands run.
    if (!cmds.empty()) {
        watchdog_start = now;
        watchdog_tripped = false;
    }
    for (remote::RemoteCmd& cmd : cmds) std::visit([&](auto& c) { remote_command(c, now); }, cmd);
    remote_state_json(now, !cmds.empty());
}

void KybApp::remote_command(remote::TxOn&, double) { tx_enabled = true; }

void KybApp::remote_command(remote::TxOff&, double) {
    tx_enabled = false;
    // Only a transmission planned for the current slot is dropped; an empty tx_slot never equals
    // slot. Unlike Halt, this leaves a tune running.
    if (tx_slot == slot) tx_slot.reset();
}

// Ends every way of transmitting handled here: messages, tune and the PTT test, together with the
// contest call kept in rr73_call.
void KybApp::remote_command(remote::Halt&, double) {
    tx_enabled = false;
    tune = false;
    remote_tune = false;
    ptt_test = false;
    tx_slot.reset();
    contest_state.rr73_call.reset();
    toast("Trasmissione fermata (dal telefono)", AMBER());
}

void KybApp::remote_command(remote::Cq&, double now) {
    // tx_sel counts from zero, so 5 is the sixth message, the CQ. It is set before refresh_tx_now,
    // which runs on the new selection.
    tx_sel = 5;
    tx_enabled = true;
    refresh_tx_now(now);
}

void KybApp::remote_command(remote::Sel& c, double now) {
    tx_sel = c.index;
    refresh_tx_now(now);
}

void KybApp::remote_command(remote::Tune&, double) {
    tune = !tune;
    // The flag follows the result of the toggle: the silence limit applies to a tune the phone
    // switched on, and is lifted when it switches one off.
    remote_tune = tune;
    if (tune) tx_slot.reset();
}

void KybApp::remote_command(remote::Reply& c, double) {
    const std::size_t n = std::min(activity.size(), REPLY_SEARCH_ROWS);
    // Walks from the newest row backwards, so of several matching decodes the latest is answered.
    for (std::size_t k = 0; k < n; ++k) {
        const sim::Decode* d = activity[activity.size() - 1 - k].decode();
        // Rows without a decode are skipped, and a negative period is rejected before the cast
        // could turn it into a huge unsigned number.
        if (d == nullptr || c.period < 0 || d->period != static_cast<std::uint64_t>(c.period)) continue;
        // Written as a negated "less than" so that a NaN frequency fails the match too.
        if (d->text != c.message || !(std::fabs(d->freq - c.hz) < 3.0f)) continue;
        on_double_click(d->clone());
        return;
    }
    toast("Stazione non più nella lista", AMBER());
}

void KybApp::remote_command(remote::LogOpen&, double) {
    // A draft already open stays as it is, with whatever has been edited in it.
    if (log_draft) return;
    if (util::trim(dx_call).empty()) {
        toast("Nessun corrispondente da registrare", AMBER());
        return;
    }
    log_draft = draft_entry();
}

// The page names the entry it showed: a save or cancel for another one (the PC confirmed it meanwhile and the
// next waiting entry moved in) must not touch the entry now waiting.
bool KybApp::remote_draft_matches(const std::optional<std::string>& id) const {
    // A command without an id matches whichever draft is open.
    return log_draft && (!id || *id == entry_id(*log_draft));
}

void KybApp::remote_command(remote::LogSave& c, double) {
    if (!remote_draft_matches(c.id)) {
        toast("Il QSO era già stato registrato o annullato", AMBER());
        return;
    }
    // Moving out of an optional leaves it engaged, so the exchange with nullopt is what really
    // empties log_draft before close_log_draft runs.
    LogEntry entry = std::move(*std::exchange(log_draft, std::nullopt));
    // Keys that are absent keep the draft's value, unknown keys are ignored, and a repeated key
    // takes its last value.
    for (auto& [key, value] : c.fields) {
        if (key == "call") entry.call = value;
        if (key == "grid") entry.grid = value;
        if (key == "sent") entry.rst_sent = value;
        if (key == "rcvd") entry.rst_rcvd = value;
        if (key == "name") entry.name = value;
        if (key == "power") entry.power = value;
        if (key == "comment") entry.comment = value;
    }
    close_log_draft(std::move(entry));
}

void KybApp::remote_command(remote::LogCancel& c, double) {
    if (!log_draft) return;
    if (!remote_draft_matches(c.id)) {
        toast("Il QSO era già stato registrato o annullato", AMBER());
        return;
    }
    log_draft.reset();
    // An empty optional in place of an entry tells a cancel from a save.
    close_log_draft(std::nullopt);
}

void KybApp::remote_command(remote::RxGain& c, double) { rx_gain_db = half_db(c.db); }
void KybApp::remote_command(remote::TxLevel& c, double) { tx_level_db = half_db(c.db); }

}  // namespace kyb_wom::app
