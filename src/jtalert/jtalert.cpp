/*
 * Keeps a copy of the running executable under the name JTAlert looks for, starts it, and writes
 * the settings file that goes with it. stub_exe finds the program to copy and the data folder, and
 * stub_exe_from reuses or makes the copy; relaunch_as_wsjtx then runs it in this program's place,
 * while Companion starts it as a waiting process. The rig name goes into the settings paths, the
 * window title and the arguments, which is how they stay in step.
 */
#include "jtalert/jtalert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <system_error>

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"
#include "platform/launch.hpp"
#include "platform/process_list.hpp"
#include "platform/process_wait.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::jtalert {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* COPY_NAME = "wsjtx.exe";
#else
constexpr const char* COPY_NAME = "wsjtx";
#endif
// Numbered folders tried after the main one, so a copy gets up to six attempts.
constexpr int FALLBACK_FOLDERS = 5;

std::mutex source_mutex;
// Guarded by source_mutex. No value means the running executable; an empty path makes copy_source
// fail.
std::optional<fs::path> source_override;

util::Result<fs::path> copy_source() {
    {
        std::lock_guard lock(source_mutex);
        if (source_override) {
            if (source_override->empty()) return util::Err{"programma da copiare non indicato"};
            return *source_override;
        }
    }
    auto self = platform::executable_path();
    if (!self) return util::Err{self.error()};
    return *self;
}

std::string lower(std::string_view s) { return util::ascii_lower(s); }

char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a process name, in any case and with or without ".exe", is `want` (lower-case, with ".exe"); it
// runs for every process of the machine, so it compares in place.
bool named(std::string_view name, std::string_view want) {
    constexpr std::string_view EXE = ".exe";
    // The lengths must be equal or differ by exactly the four characters of ".exe": "wsjtx" (5)
    // can match "wsjtx.exe" (9). This also keeps the index into `want` in range.
    if (name.size() != want.size() && name.size() + EXE.size() != want.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower_char(name[i]) != want[i]) return false;
    // For the shorter name, what is left of `want` must really be ".exe", not just four other
    // characters.
    return name.size() == want.size() || want.substr(name.size()) == EXE;
}

// Copies the program with its mode and last-write time, so that same_build recognises the copy later.
util::Status copy_program(const fs::path& from, const fs::path& to) {
    if (auto copied = platform::copy_file_over(from, to); !copied) return copied;
    std::error_code ec;
    // The time is set after the contents, since writing the file would change it again.
    const auto t = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(to, t, ec);
    if (ec) return util::Err{ec.message()};
    return util::ok_status();
}

}  // namespace

void set_copy_source(std::optional<fs::path> program) {
    std::lock_guard lock(source_mutex);
    source_override = std::move(program);
}

std::string rig_name() { return instance::rig_name(); }

std::optional<fs::path> home_dir() {
    auto dir = platform::program_dir();
    if (!dir) return std::nullopt;
    return *dir;
}

std::optional<fs::path> config_dir() {
    const auto local = platform::env_var("LOCALAPPDATA");
    // An empty variable counts as missing; otherwise the settings would land in a path relative to
    // the working folder.
    if (!local || local->empty()) return std::nullopt;
    const std::string name = "WSJT-X - " + rig_name();
    return fs::path(std::u8string(local->begin(), local->end())) / fs::path(std::u8string(name.begin(), name.end()));
}

std::optional<fs::path> ini_path() {
    auto dir = config_dir();
    if (!dir) return std::nullopt;
    const std::string name = "WSJT-X - " + rig_name() + ".ini";
    return *dir / fs::path(std::u8string(name.begin(), name.end()));
}

std::string window_title() { return "WSJT-X - " + rig_name() + "   v2.7.0   " + std::string(TITLE_CREDIT); }

bool running_as_wsjtx() {
    auto self = platform::executable_path();
    // The stem drops the extension, so "WSJTX.EXE" and "wsjtx" both count.
    return self && lower(self->stem().string()) == "wsjtx";
}

// The order of the arguments matters: `a` is the program and `b` the copy, which may be newer but
// not older. Contents are not compared. A missing or unreadable file gives false, which makes
// stub_exe_from create the copy.
bool same_build(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size_a = fs::file_size(a, ec);
    // Tested after each call, because the next one that succeeds would clear the error.
    if (ec) return false;
    const auto size_b = fs::file_size(b, ec);
    if (ec) return false;
    const auto time_a = fs::last_write_time(a, ec);
    if (ec) return false;
    const auto time_b = fs::last_write_time(b, ec);
    if (ec) return false;
    return size_a == size_b && time_b >= time_a;
}

bool is_our_copy(std::string_view path) {
    const std::string p = lower(path);
    return p.find("/kyb-wom/jtalert/") != std::string::npos || p.find("\\kyb-wom\\jtalert\\") != std::string::npos;
}

// Tries "jtalert", then "jtalert/1" to "jtalert/5", and returns the first copy that is current or
// can be written. A folder that fails is skipped, and the error of the last attempt is reported
// when none works.
util::Result<fs::path> stub_exe_from(const fs::path& program, const fs::path& data_dir) {
    const fs::path copies = data_dir / "jtalert";
    std::string last_error = "nessun tentativo";
    for (int i = 0; i <= FALLBACK_FOLDERS; ++i) {
        const fs::path folder = i == 0 ? copies : copies / std::to_string(i);
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            last_error = ec.message();
            continue;
        }
        const fs::path target = folder / COPY_NAME;
        // A current copy is reused without being written, so it may be running at this moment.
        if (same_build(program, target)) return target;
        // A copy that still runs cannot be overwritten ("text file busy"): the next folder takes the new one.
        if (auto copied = copy_program(program, target); !copied) {
            last_error = copied.error();
            continue;
        }
        // Once the main folder has taken the new copy, the numbered ones are no longer needed.
        // Errors while removing them are ignored, since the copy to return already exists.
        if (i == 0) {
            for (int k = 1; k <= FALLBACK_FOLDERS; ++k) fs::remove_all(copies / std::to_string(k), ec);
        }
        return target;
    }
    return util::Err{fmt::format("copia di wsjtx.exe non riuscita: {}", last_error)};
}

util::Result<fs::path> stub_exe() {
    auto program = copy_source();
    if (!program) return util::Err{program.error()};
    const auto base = instance::base_dir();
    if (!base) return util::Err{std::string(instance::NO_DATA_DIR_ERROR)};
    return stub_exe_from(*program, *base);
}

util::Status relaunch_as_wsjtx(const std::vector<std::string>& args) {
    auto copy = stub_exe();
    if (!copy) return util::Err{copy.error()};
    const auto home = home_dir();
    if (!home) return util::Err{"cartella del programma non trovata"};
    std::vector<std::string> passed;
    // The caller's own rig argument is dropped, so that the one added below, for the current
    // instance, is the one that counts.
    for (const std::string& a : args)
        if (!a.starts_with("--rig-name")) passed.push_back(a);
    // On Linux handle_running looks for exactly this argument to tell this instance's station from
    // others.
    passed.push_back("--rig-name=" + rig_name());
    // The copy finds its files in the program folder, not in the copy folder it runs from.
    const std::u8string home_text = home->u8string();
    (void)platform::set_env_var("KYB_HOME", std::string(home_text.begin(), home_text.end()));
    if (auto started = platform::run_in_place(*copy, passed); !started) {
        return util::Err{fmt::format("avvio come wsjtx.exe non riuscito: {}", started.error())};
    }
    return util::ok_status();
}

void run_stub(std::uint32_t pid) { platform::wait_for_process_exit(pid); }

util::Result<Companion> Companion::start() {
    auto copy = stub_exe();
    if (!copy) return util::Err{copy.error()};
    return start_from(*copy);
}

util::Result<Companion> Companion::start_from(const fs::path& copy) {
    platform::ProcessSpec launch;
    launch.program = copy;
    // The copy gets this process's id to wait on. The first argument also lets the Linux search
    // for a running station pass over companions, which carry the same rig name.
    launch.args = {"--jtalert-stub", std::to_string(platform::own_pid()), "--rig-name=" + rig_name()};
    launch.stdout_mode = platform::Stream::Null;
    launch.stderr_mode = platform::Stream::Null;
    launch.end_with_program = true;
    auto started = platform::Process::start(launch);
    if (!started) return util::Err{fmt::format("avvio di wsjtx.exe non riuscito: {}", started.error())};
    return Companion(std::move(*started));
}

bool Companion::alive() { return process_.running(); }

std::vector<ProcessRecord> processes_named(const std::vector<std::string>& names) {
    const auto is_wanted = [&](std::string_view name) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& want) { return named(name, want); });
    };
    std::vector<ProcessRecord> out;
    for (platform::ProcessEntry& e : platform::processes_where(is_wanted)) {
        // An entry can carry several names; the first wanted one is reported, so an entry gives at
        // most one record.
        for (const std::string& n : e.names) {
            if (!is_wanted(n)) continue;
            ProcessRecord r{e.pid, n, std::nullopt};
            if (e.image) r.path = e.image->string();
            out.push_back(std::move(r));
            break;
        }
    }
    return out;
}

// Call and grid are trimmed and upper-cased, so " jn45 " is written as "JN45"; the host is only
// trimmed. Equal values give equal text, which write_ini relies on to detect a change.
std::string ini_text(const IniValues& v) {
    return fmt::format(
        "[Configuration]\nMyCall={}\nMyGrid={}\nUDPServer={}\nUDPServerPort={}\nUDPInterface=loopback_0\nUDPTTL=1\n"
        "AcceptUDPRequests={}\n\n[Common]\nMode={}\nDialFreq={}\n",
        util::to_upper(util::trim(v.my_call)), util::to_upper(util::trim(v.my_grid)), util::trim(v.udp_host),
        v.udp_port, v.accept ? "true" : "false", v.mode, v.dial_hz);
}

util::Result<fs::path> write_ini(const IniValues& v) {
    const auto dir = config_dir();
    const auto file = ini_path();
    if (!dir || !file) return util::Err{"LOCALAPPDATA non trovata"};
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(*dir, ec);
    if (ec) return util::Err{ec.message()};
    const std::string text = ini_text(v);
    // An unchanged file is left untouched; one that is missing or cannot be read goes on to be
    // written.
    if (auto old = platform::read_whole_file(*file); old && *old == text) return *file;
    if (auto written = platform::write_file_atomic(*file, text); !written) return util::Err{written.error()};
    return *file;
}

std::string_view copy_name() { return COPY_NAME; }

}  // namespace kyb_wom::jtalert
