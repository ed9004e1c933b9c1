#pragma once
// Process start: the command line, the one-shot start options, the JTAlert hand-over decision, the window.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "settings/store.hpp"

namespace kyb_wom::main {

// Start options that do their work without a window and end the process.
struct WriteIcon {
    std::string path;
    bool operator==(const WriteIcon&) const = default;
};
struct WriteArt {
    std::string folder;
    bool operator==(const WriteArt&) const = default;
};
struct JtalertStub {
    std::uint32_t pid = 0;
    bool operator==(const JtalertStub&) const = default;
};
using OneShot = std::variant<WriteIcon, WriteArt, JtalertStub>;

// What the command line asks for.
struct StartArgs {
    std::optional<std::string> instance;    // the first naming option's text, not yet cleaned
    std::optional<std::string> screenshot;  // the last --screenshot path
    std::optional<OneShot> one_shot;        // the first one-shot option; options behind it are not read
    bool operator==(const StartArgs&) const = default;
};

// Scans the arguments after the program path, in order.
StartArgs scan_args(std::span<const std::string> args);

// A process id after --jtalert-stub: unsigned 32-bit decimal with an optional leading "+"; 0 when invalid.
std::uint32_t parse_pid(std::string_view text);

// Whether the JTAlert integration applies, from the instance's settings.
bool jtalert_applies(const settings::Map& values);

// The arguments handed to the copy that runs as wsjtx.exe: every one that begins with "--rig-name" removed.
std::vector<std::string> relaunch_args(std::span<const std::string> args);

// Title of the main window for an instance name (empty: the main instance).
std::string window_title(std::string_view instance_name);

// Inner window size of screenshot mode from KYB_SHOT_SIZE ("1280x720"); 1440 × 900 otherwise.
std::pair<int, int> shot_size(std::optional<std::string_view> text);

// The whole process start; returns the exit code.
int run(int argc, char** argv);

}  // namespace kyb_wom::main
