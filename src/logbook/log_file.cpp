#include "logbook/log_file.hpp"

#include <mutex>

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "settings/store.hpp"

namespace kyb_wom::logbook {

namespace {

// Set once a start found the log file unreadable: where this process saves the log instead.
std::mutex redirect_mutex;
std::optional<std::filesystem::path> redirect;

std::filesystem::path sibling(const std::filesystem::path& file, std::string_view name) {
    return file.parent_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

std::optional<std::filesystem::path> path() {
    auto settings_file = settings::path();
    if (!settings_file) return std::nullopt;
    return sibling(*settings_file, LOG_FILE_NAME);
}

std::optional<std::filesystem::path> save_path() {
    {
        std::lock_guard lock(redirect_mutex);
        if (redirect) return redirect;
    }
    return path();
}

std::string log_text(const std::vector<LogEntry>& entries, const Station& station) {
    std::string text;
    text.reserve(HEADER.size() + entries.size() * RECORD_RESERVE);
    text += HEADER;
    for (const auto& e : entries) {
        append_record(text, e, station);
        text += '\n';
    }
    return text;
}

LoadedLog read_log_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return {};
    auto bytes = platform::read_whole_file(file);
    if (!bytes) return {{}, bytes.error().empty() ? std::string("lettura non riuscita") : bytes.error(), {}};
    std::vector<LogEntry> entries = log_entries(*bytes);
    return {std::move(entries), {}, std::move(*bytes)};
}

LoadedLog read_log() {
    auto file = path();
    if (!file) return {};
    LoadedLog main = read_log_file(*file);
    if (main.problem.empty()) return main;

    std::filesystem::path target = sibling(*file, RECOVERED_FILE_NAME);
    LoadedLog recovered = read_log_file(target);
    if (!recovered.problem.empty()) {
        // The recovery file is unreadable as well: keep both and save under a name of this start.
        target = sibling(*file, "kyb-wom-log-recovered-" + platform::utc_file_stamp() + ".adi");
        recovered.entries.clear();
        recovered.text.clear();
    }
    {
        std::lock_guard lock(redirect_mutex);
        redirect = target;
    }
    recovered.problem =
        "Log non leggibile (" + main.problem + "): i QSO vengono salvati in " + platform::path_text(target.filename());
    return recovered;
}

util::Status write_log(const std::filesystem::path& file, const std::vector<LogEntry>& entries,
                       const Station& station) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temp = file;
    temp += ".tmp";
    return platform::write_file_atomic(file, log_text(entries, station), temp);
}

util::Status save_log(const std::vector<LogEntry>& entries, const Station& station) {
    auto file = save_path();
    if (!file) return util::Err{std::string(instance::NO_DATA_DIR_ERROR)};
    return write_log(*file, entries, station);
}

}  // namespace kyb_wom::logbook
