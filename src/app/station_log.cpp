// The station log of the application state and its file.

#include "app/kyb_app.hpp"
#include "logbook/logbook.hpp"

namespace kyb_wom::app {

namespace {

logbook::Station station_of(const KybApp& app) {
    return {app.my_call, app.my_grid, app.contest_config.kind, app.contest_config.name};
}

}  // namespace

std::string KybApp::adif_record(const LogEntry& entry) const { return logbook::adif_record(entry, station_of(*this)); }

bool KybApp::save_log() {
    if (screenshot) return true;
    util::Status saved = logbook::save_log(log, station_of(*this));
    log_save_error = saved ? std::nullopt : std::optional<std::string>(saved.error());
    return saved.ok();
}

std::string KybApp::read_log() {
    if (screenshot) return {};
    logbook::LoadedLog loaded = logbook::read_log();
    for (auto& entry : loaded.entries) log.push_back(std::move(entry));
    // Without this the decode lists would call every station new after a restart, and a contest restored
    // from the settings would count its session's QSOs as not worked.
    rebuild_worked();
    return std::move(loaded.problem);
}

}  // namespace kyb_wom::app
