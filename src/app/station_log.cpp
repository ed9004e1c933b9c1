// The station log of the application state and its file. The file is written by the log writer's thread:
// the GUI thread hands it the change (or, when it cannot tell what changed, a copy of the whole log) and goes
// on; a QSO counts as saved when the writer reports it.

#include <fmt/format.h>

#include <cstdio>

#include "app/kyb_app.hpp"
#include "logbook/logbook.hpp"

namespace kyb_wom::app {

namespace {

logbook::Station station_of(const KybApp& app) {
    return {app.my_call, app.my_grid, app.contest_config.kind, app.contest_config.name};
}

}  // namespace

std::string KybApp::adif_record(const LogEntry& entry) const { return logbook::adif_record(entry, station_of(*this)); }

namespace {

std::uint64_t ask_writer(KybApp& app, logbook::LogChange change) {
    if (!app.log_writer) app.log_writer = std::make_unique<logbook::LogWriter>(std::vector<LogEntry>{});
    app.log_request = app.log_writer->request(std::move(change), station_of(app), logbook::save_path());
    return app.log_request;
}

}  // namespace

bool KybApp::save_log() {
    if (screenshot) return true;
    log_writer_size = log.size();
    ask_writer(*this, logbook::ReplaceAll{log});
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
    log_writer_size = log.size();
    ask_writer(*this, std::move(tail));
}

void KybApp::save_log_changed(std::size_t index) {
    if (screenshot) return;
    if (!log_writer || index >= log_writer_size || log_writer_size > log.size()) {
        save_log();
        return;
    }
    ask_writer(*this, logbook::SetEntry{index, log[index]});
}

void KybApp::log_saves() {
    if (!log_writer) return;
    while (auto report = log_writer->reports().try_recv()) {
        log_save_error = report->error;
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
        // remote) is newer news than the save: it stays.
        const bool newer = current_toast && (!qso->notice || qso->notice->first != current_toast->text ||
                                             qso->notice->second != current_toast->time);
        if (!newer) toast(fmt::format("QSO con {} registrato nel log", qso->call), GREEN());
    }
}

bool KybApp::wait_log_saved(std::chrono::milliseconds timeout) {
    if (!log_writer) return true;
    const bool done = log_writer->wait_idle(timeout);
    log_saves();
    return done;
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
