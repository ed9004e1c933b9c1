// The station log of the application state and its file. The file is written by the log writer's thread:
// the GUI thread hands it the change (or, when it cannot tell what changed, a copy of the whole log) and goes
// on; a QSO counts as saved when the writer reports it.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "app/kyb_app.hpp"
#include "logbook/logbook.hpp"
#include "platform/datadir.hpp"

namespace kyb_wom::app {

namespace {

logbook::Station station_of(const KybApp& app) {
    return {app.my_call, app.my_grid, app.contest_config.kind, app.contest_config.name};
}

}  // namespace

std::string KybApp::adif_record(const LogEntry& entry) const { return logbook::adif_record(entry, station_of(*this)); }

namespace {

// `from`..`to`: the entries of the log that the change touches, which are not on disk until a write that
// covers this request succeeds.
std::uint64_t ask_writer(KybApp& app, logbook::LogChange change, std::size_t from, std::size_t to) {
    if (!app.log_writer) app.log_writer = std::make_unique<logbook::LogWriter>(std::vector<LogEntry>{});
    app.log_request = app.log_writer->request(std::move(change), station_of(app), logbook::save_path());
    if (to > from) app.log_not_on_disk.push_back({app.log_request, from, to});
    return app.log_request;
}

}  // namespace

bool KybApp::save_log() {
    if (screenshot) return true;
    log_writer_size = log.size();
    ask_writer(*this, logbook::ReplaceAll{log}, 0, log.size());
    return true;
}

void KybApp::save_log_appended() {
    if (screenshot) return;
    // The writer's copy no longer matches by length: someone changed the log without saying how.
    if (!log_writer || log_writer_size > log.size()) {
        save_log();
        return;
    }
    logbook::Append tail{{log.begin() + static_cast<std::ptrdiff_t>(log_writer_size), log.end()}};
    const std::size_t from = log_writer_size;
    log_writer_size = log.size();
    ask_writer(*this, std::move(tail), from, log.size());
}

void KybApp::save_log_changed(std::size_t index) {
    if (screenshot) return;
    if (!log_writer || index >= log_writer_size || log_writer_size > log.size()) {
        save_log();
        return;
    }
    ask_writer(*this, logbook::SetEntry{index, log[index]}, index, index + 1);
}

void KybApp::log_saves() {
    if (!log_writer) return;
    while (auto report = log_writer->reports().try_recv()) {
        log_save_error = report->error;
        // A write holds the whole log as of its newest request: every change up to there is on disk.
        if (!report->error)
            while (!log_not_on_disk.empty() && log_not_on_disk.front().request <= report->request)
                log_not_on_disk.pop_front();
        std::optional<UnconfirmedQso> qso;
        while (!log_unconfirmed.empty() && log_unconfirmed.front().request <= report->request) {
            qso = std::move(log_unconfirmed.front());
            log_unconfirmed.pop_front();
        }
        if (!qso) continue;
        if (report->error) {
            toast(fmt::format("QSO con {} tenuto in memoria: il file del log non è stato salvato ({})", qso->call,
                              *report->error),
                  RED());
            continue;
        }
        // A notice posted since the QSO was logged (the online logbook's answer, a command of the web
        // remote) is newer news than the save: it stays. The confirmation of an earlier save is not: after
        // a burst of QSOs the newest one written is named.
        const auto shows = [&](const std::optional<std::pair<std::string, double>>& notice) {
            return notice && notice->first == current_toast->text && notice->second == current_toast->time;
        };
        const bool newer = current_toast && !shows(qso->notice) && !shows(log_saved_notice);
        if (newer) continue;
        toast(fmt::format("QSO con {} registrato nel log", qso->call), GREEN());
        log_saved_notice = std::pair{current_toast->text, current_toast->time};
    }
}

bool KybApp::wait_log_saved(std::chrono::milliseconds timeout) {
    if (!log_writer) return true;
    const bool done = log_writer->wait_idle(timeout);
    log_saves();
    return done;
}

std::vector<std::size_t> KybApp::log_unsaved() const {
    std::vector<std::size_t> indices;
    for (const UnsavedRange& r : log_not_on_disk)
        for (std::size_t i = r.from; i < r.to && i < log.size(); ++i) indices.push_back(i);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::string KybApp::recover_log_at_exit(std::string notice) {
    // The QSOs that only memory holds would end with the process: they go to the first place that takes them.
    std::vector<LogEntry> unsaved;
    for (std::size_t i : log_unsaved()) unsaved.push_back(log[i]);
    if (unsaved.empty()) return notice;
    auto written = logbook::write_recovered(unsaved, station_of(*this), logbook::recovery_places());
    if (written) {
        notice += fmt::format(": {} QSO non ancora nel log sono stati scritti in {}", unsaved.size(),
                              platform::path_text(*written));
    } else {
        // The last place left: the records themselves, for the operator to copy.
        notice += fmt::format(
            " e {} QSO non si sono potuti scrivere altrove ({}): i loro record ADIF sono "
            "sull'uscita di errore",
            unsaved.size(), written.error());
        for (const LogEntry& e : unsaved) std::fprintf(stderr, "%s\n", adif_record(e).c_str());
    }
    exit_problems.push_back(notice);
    return notice;
}

std::string KybApp::read_log() {
    if (screenshot) return {};
    logbook::LoadedLog loaded = logbook::read_log();
    // The writer starts from the log as read, so that a QSO logged later hands it only that QSO; it reads
    // its copy from the file's text itself rather than have the start wait for a copy of a long log.
    if (log.empty()) {
        log = std::move(loaded.entries);
        log_writer = std::make_unique<logbook::LogWriter>(logbook::LogWriter::FromText{std::move(loaded.text)});
    } else {
        for (auto& entry : loaded.entries) log.push_back(std::move(entry));
        log_writer = std::make_unique<logbook::LogWriter>(log);
    }
    log_writer_size = log.size();
    // The worked-before index is built once the import file is known too (start_station).
    return std::move(loaded.problem);
}

}  // namespace kyb_wom::app
