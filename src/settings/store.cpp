/*
 * Keeps the settings on disk as UTF-8 lines of key=value, read into a map and written back from
 * ordered pairs. Protected keys are opened on reading and sealed on formatting, so maps and pairs
 * hold them as plain text. load notes in a process-wide flag that the file could not be used;
 * start_clean or the next save_checked then moves that file aside before a new one takes its name.
 * load therefore has to run before either of them for the old file to be kept.
 */
#include "settings/store.hpp"

#include <atomic>

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "platform/protect.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::settings {

namespace {

// Set when a read found the current instance's file unreadable: the first save sets that file aside.
std::atomic<bool> current_file_unreadable{false};

// parse ends an entry at each newline, so a value holding a newline and then "mode=FT4" would
// otherwise come back as a second setting.
std::string one_line(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

void open_protected(Map& values) {
    for (auto& [key, value] : values) {
        // A protected key whose value is not sealed is kept as it is, and gets sealed the next
        // time it is written.
        if (!is_protected_key(key) || !platform::is_protected(value)) continue;
        auto plain = platform::unprotect(value);
        // A value sealed for another user or machine is of no use here; the setting starts empty.
        value = plain ? *plain : std::string();
    }
}

}  // namespace

bool is_protected_key(std::string_view key) { return key == "cloudlog_key" || key == "remote_pin"; }

std::optional<std::filesystem::path> path() {
    auto dir = instance::data_dir();
    if (!dir) return std::nullopt;
    return *dir / std::string(FILE_NAME);
}

// The byte lengths keep neighbouring fields apart: key "ab" with value "c" gives "2:ab1:c", while
// "a" with "bc" gives "1:a2:bc". parse does not read this form.
std::string render(const Pairs& pairs) {
    std::string text;
    for (const auto& [key, value] : pairs) {
        text += std::to_string(key.size()) + ':' + key + std::to_string(value.size()) + ':' + value;
    }
    return text;
}

// Lines without "=" are skipped, the first "=" splits the line so a value may contain more of
// them, and the last of several equal keys wins.
Map parse(std::string_view text) {
    Map values;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // On a last line without a newline `end` is npos, and npos + 1 wraps to 0: without this
        // case the same text would be parsed forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        values.insert_or_assign(util::trim(line.substr(0, eq)), util::trim(line.substr(eq + 1)));
    }
    return values;
}

std::string format(const Pairs& pairs) {
    std::string text;
    for (const auto& [key, value] : pairs) {
        std::string written = one_line(value);
        if (is_protected_key(key) && !written.empty()) {
            // A secret that cannot be sealed is left out rather than written in the clear.
            auto sealed = platform::protect(written);
            written = sealed ? *sealed : std::string();
        }
        text += key;
        text += '=';
        text += written;
        text += '\n';
    }
    return text;
}

ReadOutcome read_file(const std::filesystem::path& file) {
    // Must come before the exists test, which follows links and would take a dangling one for a
    // missing file, hiding the problem.
    if (platform::dangling_link(file)) return {Map{}, true};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    auto bytes = platform::read_whole_file(file);
    // One invalid byte sequence rejects the whole file; no part of it is used.
    if (!bytes || !util::valid_utf8(*bytes)) return {Map{}, true};
    ReadOutcome out{parse(*bytes), false};
    open_protected(out.values);
    return out;
}

util::Result<std::filesystem::path> set_aside(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    target += ".bad-" + platform::utc_file_stamp();
    std::error_code ec;
    // Looks for a free name so that an earlier set-aside file is not replaced: the plain stamp
    // first, then "-2", "-3" and so on.
    for (int i = 2; std::filesystem::exists(target, ec); ++i) {
        target = file;
        target += ".bad-" + platform::utc_file_stamp() + "-" + std::to_string(i);
    }
    std::filesystem::rename(file, target, ec);
    if (ec) return util::Err{ec.message()};
    return target;
}

util::Status write_file(const std::filesystem::path& file, const Pairs& pairs) {
    // One fixed name: the instance lock keeps writers apart, and a write cut short leaves at most this one
    // file, which the next write replaces.
    return platform::write_file_atomic(file, format(pairs), TEMP_SUFFIX);
}

void remove_stale_temps(const std::filesystem::path& file) {
    const std::string name = platform::path_text(file.filename());
    std::error_code ec;
    // Clean-up is best effort: the error-code forms do not throw on a file system error, and a
    // failure just ends the loop.
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = platform::path_text(it->path().filename());
        // Also the per-process names that earlier versions wrote through.
        const bool temp = other == name + std::string(TEMP_SUFFIX) || other.starts_with(name + ".tmp-");
        std::error_code file_ec;
        if (temp && it->is_regular_file(file_ec)) std::filesystem::remove(it->path(), file_ec);
    }
}

Map load() {
    auto file = path();
    if (!file) return {};
    ReadOutcome read = read_file(*file);
    // Only set here, never cleared, so a later successful load does not cancel a pending
    // set-aside.
    if (read.unreadable) current_file_unreadable = true;
    return std::move(read.values);
}

// Gives the new path when a file was moved and an empty optional when there was nothing to move.
// After a failed move the flag stays set, so save_checked tries again.
util::Result<std::optional<std::filesystem::path>> start_clean() {
    auto file = path();
    if (!file) return std::optional<std::filesystem::path>{};
    remove_stale_temps(*file);
    if (!current_file_unreadable.load()) return std::optional<std::filesystem::path>{};
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present and is moved
    // aside too.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*file, ec))) {
        current_file_unreadable = false;
        return std::optional<std::filesystem::path>{};
    }
    auto moved = set_aside(*file);
    if (!moved) return util::Err{moved.error()};
    current_file_unreadable = false;
    return std::optional<std::filesystem::path>{*moved};
}

util::Status save_checked(const Pairs& pairs) {
    auto file = path();
    if (!file) return util::Err{std::string(instance::NO_DATA_DIR_ERROR)};
    std::error_code ec;
    std::filesystem::create_directories(file->parent_path(), ec);
    if (current_file_unreadable.load()) {
        std::error_code exists_ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(*file, exists_ec))) {
            auto moved = set_aside(*file);
            // Stops before writing, since going on would replace the unreadable file, the only
            // copy of the old settings.
            if (!moved) return util::Err{moved.error()};
        }
        current_file_unreadable = false;
    }
    return write_file(*file, pairs);
}

// Failures are dropped here; a caller that has to report them needs save_checked.
void save(const Pairs& pairs) { (void)save_checked(pairs); }

}  // namespace kyb_wom::settings
