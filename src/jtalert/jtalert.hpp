#pragma once
// The JTAlert integration. JTAlert only talks to programs it takes for WSJT-X: a process named wsjtx, that
// program's settings file under LOCALAPPDATA, and the WSJT-X UDP messages. The station keeps a copy of its
// own executable named wsjtx in its data folder, restarts itself from it or keeps a waiting companion
// process started from it, and writes a WSJT-X-style settings file for its rig name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "util/result.hpp"

namespace kyb_wom::jtalert {

// WSJT-X 2.7.0's own title-bar credit after its version; every title built here carries it, since a running
// copy is recognised by its exact title on Windows.
inline constexpr std::string_view TITLE_CREDIT = "by K1JT et al.";

// The rig name of the current instance ("KYB-WOM", "KYB-WOM-RX2").
std::string rig_name();
// The program folder: KYB_HOME when set, else the folder of the running executable.
std::optional<std::filesystem::path> home_dir();
// The folder and file of the WSJT-X-style settings JTAlert reads; none without LOCALAPPDATA.
std::optional<std::filesystem::path> config_dir();
std::optional<std::filesystem::path> ini_path();
// "WSJT-X - KYB-WOM   v2.7.0   by K1JT et al.".
std::string window_title();
// The file name of the copy JTAlert looks for: "wsjtx.exe" on Windows, "wsjtx" elsewhere.
std::string_view copy_name();
// Whether this process runs from a copy named wsjtx.
bool running_as_wsjtx();
// Both files readable, the same size, and b not older than a.
bool same_build(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether the path lies inside a "kyb-wom/jtalert/" folder (either kind of separator, any case).
bool is_our_copy(std::string_view path);

// Makes sure a current copy of the running executable exists; returns its path.
util::Result<std::filesystem::path> stub_exe();
// The executable that copies are made of: the running one unless set. Tests set it (an empty path: none),
// since a test program cannot stand in for the station.
void set_copy_source(std::optional<std::filesystem::path> program);
// The same with the executable to copy and the data folder given (the real ones: stub_exe).
util::Result<std::filesystem::path> stub_exe_from(const std::filesystem::path& program,
                                                  const std::filesystem::path& data_dir);
// Runs the copy with `args` and one "--rig-name=" argument in this program's place: on Linux the copy takes
// over this process and the call returns only on failure; on Windows it starts as an ordinary process that
// outlives this one.
util::Status relaunch_as_wsjtx(const std::vector<std::string>& args);

// AlreadyOpen: a copy of the same build runs and its window cannot be brought to the front from here (Linux);
// the caller tells the operator that the instance is open.
enum class Running { None, BroughtToFront, AlreadyOpen, Closed };
// Looks for a copy of this instance that already runs; a copy of the same build is left running (the
// caller ends), one of another build is asked to close and, when it does not, ended.
Running handle_running();

// Waits, without a window, until the process with this id has ended; returns at once when it cannot be
// opened for waiting.
void run_stub(std::uint32_t pid);

// The waiting copy that lets JTAlert find a process named wsjtx; releasing it ends the process.
class Companion {
public:
    static util::Result<Companion> start();
    // The same from a given copy (tests).
    static util::Result<Companion> start_from(const std::filesystem::path& copy);
    bool alive();
    long pid() const { return process_.id(); }

private:
    explicit Companion(platform::Process p) : process_(std::move(p)) {}
    platform::Process process_;
};

struct ProcessRecord {
    std::uint32_t pid = 0;
    std::string name;  // as the system reports it
    std::optional<std::string> path;
};
// Running processes whose executable name, lower-cased and with or without ".exe", is one of `names`
// (given lower-case, with ".exe").
std::vector<ProcessRecord> processes_named(const std::vector<std::string>& names);

// The values of the settings file.
struct IniValues {
    std::string my_call;
    std::string my_grid;
    std::string udp_host;
    std::uint16_t udp_port = 2237;
    bool accept = true;
    std::string mode = "FT8";
    std::uint64_t dial_hz = 0;
};
std::string ini_text(const IniValues& v);
// Writes the file when its content changes; returns its path.
util::Result<std::filesystem::path> write_ini(const IniValues& v);

}  // namespace kyb_wom::jtalert
