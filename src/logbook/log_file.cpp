#include "logbook/log_file.hpp"

#include <algorithm>
#include <mutex>

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "platform/tempdir.hpp"
#include "settings/store.hpp"

namespace kyb_wom::logbook {

namespace {

// Set once a start found the log file unreadable: where this process saves the log instead.
std::mutex redirect_mutex;
std::optional<std::filesystem::path> redirect;

std::filesystem::path sibling(const std::filesystem::path& file, std::string_view name) {
    return file.parent_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Byte-order marks of the UTF-16 and UTF-32 forms an editor saves as "Unicode"; UTF-32 first, since its
// little-endian mark begins with that of UTF-16.
constexpr std::string_view WIDE_MARKS[] = {{"\xFF\xFE\x00\x00", 4}, {"\x00\x00\xFE\xFF", 4}, "\xFF\xFE", "\xFE\xFF"};
constexpr std::string_view WIDE_NAMES[] = {"UTF-32", "UTF-32", "UTF-16", "UTF-16"};

std::optional<std::string_view> wide_encoding(std::string_view bytes) {
    for (std::size_t i = 0; i < std::size(WIDE_MARKS); ++i)
        if (bytes.starts_with(WIDE_MARKS[i])) return WIDE_NAMES[i];
    return std::nullopt;
}

// Whether anything but blanks follows the header: a log of no QSO holds only its header.
bool has_body(std::string_view bytes) {
    std::string upper(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::size_t eoh = upper.find("<EOH>");
    if (eoh != std::string::npos) bytes.remove_prefix(eoh + 5);
    return bytes.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// Why a file that was read whole still cannot be taken as the log; none when it can.
std::optional<std::string> unusable(std::string_view bytes, const std::vector<LogEntry>& entries) {
    // Read byte by byte, a wide text holds no tag we know: the log would look empty and the first QSO would
    // replace it.
    if (auto wide = wide_encoding(bytes)) return "file in " + std::string(*wide) + ", non in UTF-8";
    if (entries.empty() && has_body(bytes)) return std::string("nessun QSO leggibile nel file");
    return std::nullopt;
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
    if (platform::dangling_link(file)) return {{}, "collegamento a un file che non esiste", {}};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return {};
    auto bytes = platform::read_whole_file(file);
    if (!bytes) return {{}, bytes.error().empty() ? std::string("lettura non riuscita") : bytes.error(), {}};
    std::vector<LogEntry> entries = log_entries(*bytes);
    if (auto why = unusable(*bytes, entries)) return {{}, std::move(*why), {}};
    return {std::move(entries), {}, std::move(*bytes)};
}

LoadedLog read_log() {
    auto file = path();
    if (!file) return {};
    LoadedLog main = read_log_file(*file);
    if (main.problem.empty()) {
        std::lock_guard lock(redirect_mutex);
        redirect.reset();
        return main;
    }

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
    return platform::write_file_atomic(file, log_text(entries, station), TEMP_SUFFIX);
}

std::vector<std::filesystem::path> recovery_places() {
    const std::filesystem::path name(std::u8string(RECOVERED_FILE_NAME.begin(), RECOVERED_FILE_NAME.end()));
    std::vector<std::filesystem::path> places;
    if (auto file = path()) places.push_back(file->parent_path() / name);
    places.push_back(platform::temp_dir() / name);
    for (const char* home : {"HOME", "USERPROFILE"})
        if (auto folder = platform::env_path(home)) places.push_back(*folder / name);
    return places;
}

util::Result<std::filesystem::path> write_recovered(const std::vector<LogEntry>& entries, const Station& station,
                                                    const std::vector<std::filesystem::path>& places) {
    const std::string text = log_text(entries, station);
    const std::string_view records = std::string_view(text).substr(HEADER.size());
    std::string error = "nessuna cartella";
    for (const auto& place : places) {
        util::Status written = platform::append_file(place, HEADER, records);
        if (written) return place;
        error = written.error();
    }
    return util::Err{error};
}

util::Status save_log(const std::vector<LogEntry>& entries, const Station& station) {
    auto file = save_path();
    if (!file) return util::Err{std::string(instance::NO_DATA_DIR_ERROR)};
    return write_log(*file, entries, station);
}

}  // namespace kyb_wom::logbook
