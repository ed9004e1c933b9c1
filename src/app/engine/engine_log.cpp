// QSO logging: the entry of a completed QSO, the same QSO logged again a moment later, the entries waiting
// for the confirm window, and the one door into the log with its hand-offs.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr const char* DISPLAY_TIME = "%d/%m/%Y %H:%M";
// A QSO start older than this is not believed; the entry then starts a minute before its end.
constexpr double MAX_QSO_LENGTH = 1800.0;
constexpr double ASSUMED_QSO_LENGTH = 60.0;
// How long the exit waits for the last save of the log (a large log on a slow disk takes a while).
constexpr auto EXIT_SAVE_WAIT = std::chrono::seconds(15);

}  // namespace

void KybApp::start_qso(std::string_view call, double now) {
    qso_start = now;
    qso_start_call = util::to_upper(util::trim(call));
}

void KybApp::forget_stale_qso_start() {
    if (qso_start && util::to_upper(util::trim(dx_call)) != qso_start_call) qso_start.reset();
}

LogEntry KybApp::draft_entry() const {
    const double now = now_utc();
    LogEntry e;
    e.time_text = fmt_time(now, DISPLAY_TIME);
    e.time_off = now;
    e.call = util::to_upper(util::trim(dx_call));
    // An abandoned QSO's start must not date a QSO with another station.
    const bool own_start = qso_start && qso_start_call == e.call && now - *qso_start < MAX_QSO_LENGTH;
    e.time_on = own_start ? *qso_start : now - ASSUMED_QSO_LENGTH;
    e.grid = util::to_upper(util::trim(dx_grid));
    e.band = band_label(band);
    e.mode = std::string(mode_info(mode).name);
    e.freq_mhz = dial_mhz() + static_cast<double>(tx_freq) / 1e6;
    e.rst_sent = util::fmt_report(report_snr);
    e.rst_rcvd = dx_report;
    e.power = std::to_string(tx_power_w);
    const auto running = contest::from_byte(contest);
    if (running && running->band_ok(e.band)) {
        e.contest = std::string(running->key());
        auto [report, exchange] = contest_sent(*running, e.call);
        e.exch_sent = std::move(exchange);
        if (!plain_report) e.rst_sent = std::move(report);
        e.exch_rcvd = locator_is_exchange(*running) ? util::take_chars(e.grid, 4) : dx_exchange2;
    }
    return e;
}

LogEntry* KybApp::waiting_draft(std::string_view call) {
    if (log_draft && log_draft->call == call) return &*log_draft;
    auto it = std::find_if(log_drafts.begin(), log_drafts.end(), [&](const LogEntry& e) { return e.call == call; });
    return it != log_drafts.end() ? &*it : nullptr;
}

void KybApp::log_qso() {
    const std::string call = util::to_upper(util::trim(dx_call));
    if (call.empty()) return;
    const double now = now_utc();
    if (auto i = recent_entry(call, band_label(band), SAME_QSO_WINDOW, now)) {
        LogEntry& e = log[*i];
        if (!dx_report.empty()) e.rst_rcvd = dx_report;
        if (e.grid.empty()) e.grid = dx_grid;
        if (!e.contest.empty() && !dx_exchange2.empty()) e.exch_rcvd = dx_exchange2;
        save_log_changed(*i);
        return;
    }

    if (LogEntry* waiting = waiting_draft(call)) {
        if (!dx_report.empty()) waiting->rst_rcvd = dx_report;
        if (waiting->grid.empty()) waiting->grid = dx_grid;
        waiting->time_off = now;
        return;
    }

    LogEntry e = draft_entry();
    if (!prompt_log || (contest_config.auto_log && !e.contest.empty())) {
        commit_log(std::move(e));
        return;
    }
    // A serial number sent in this QSO counts at once, while the entry itself waits as prepared.
    LogEntry counted = e;
    contest_check(counted);
    // An entry already on show keeps its place; the new one waits behind it rather than replacing it.
    if (log_draft) {
        log_drafts.push_back(std::move(e));
    } else {
        log_draft = std::move(e);
    }
}

void KybApp::commit_log(LogEntry e) {
    e.call = util::to_upper(util::trim(e.call));
    e.grid = util::to_upper(util::trim(e.grid));
    if (e.call.empty()) {
        toast("Manca il nominativo: QSO non registrato", RED());
        return;
    }
    contest_check(e);
    e.time_text = fmt_time(e.time_off, DISPLAY_TIME);
    number_log();
    e.id = next_log_id++;
    log.push_back(e);
    watchdog_start = now_utc();
    watchdog_tripped = false;
    // The writer saves it; log_saves tells the operator once the file holds it (or could not be written).
    save_log_appended();
    if (screenshot) {
        toast(fmt::format("QSO con {} registrato nel log", e.call), GREEN());  // nothing is saved in this mode
    } else {
        log_unconfirmed.push_back({log_request, e.call, std::nullopt});
    }
    worked_add(e);
    const std::string record = adif_record(e);
    if (udp) udp_log_queue.push_back(e);
    // JTAlert logs the QSO itself from our UDP announcement; forwarding it too would log it twice.
    if (!(fwd_enabled && fwd_skip_jtalert && jtalert_open(true))) forward_adif(record);
    if (cloudlog_config.enabled && cloudlog_config.auto_upload) cloudlog_send(e.id);
    if (!screenshot && current_toast)
        log_unconfirmed.back().notice = std::pair{current_toast->text, current_toast->time};
}

void KybApp::close_log_draft(std::optional<LogEntry> confirmed) {
    if (confirmed) commit_log(std::move(*confirmed));
    if (!log_draft && !log_drafts.empty()) {
        log_draft = std::move(log_drafts.front());
        log_drafts.pop_front();
    }
}

void KybApp::log_at_exit() {
    std::vector<LogEntry> waiting;
    if (log_draft) waiting.push_back(std::move(*std::exchange(log_draft, std::nullopt)));
    for (LogEntry& e : log_drafts) waiting.push_back(std::move(e));
    log_drafts.clear();
    for (LogEntry& e : waiting) commit_log(std::move(e));
    // Take in what the writer has reported so far: a save that failed is tried once more now (as an empty
    // change, so that what the file already holds stays known).
    log_saves();
    if (log_save_error) save_log_appended();
    if (!wait_log_saved(EXIT_SAVE_WAIT)) {
        log_save_error = "scrittura non terminata";
    }
    if (!log_save_error) return;
    std::string notice = fmt::format("Il file del log non è stato salvato ({})", *log_save_error);
    toast(notice, RED());
    notice = recover_log_at_exit(std::move(notice));
    std::fprintf(stderr, "KYB-WOM: %s\n", notice.c_str());
}

void KybApp::number_log() {
    // Entries below the mark are numbered already; a log that shrank is gone through again.
    if (log_numbered > log.size()) log_numbered = 0;
    for (std::size_t i = log_numbered; i < log.size(); ++i)
        if (log[i].id == 0) log[i].id = next_log_id++;
    log_numbered = log.size();
}

std::optional<std::size_t> KybApp::log_index_of(std::uint64_t id) const {
    if (id == 0) return std::nullopt;
    for (std::size_t i = log.size(); i-- > 0;)
        if (log[i].id == id) return i;
    return std::nullopt;
}

}  // namespace kyb_wom::app
