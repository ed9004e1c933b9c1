#pragma once
// Setting the system clock again from the time servers, which needs administrator rights. Nothing that a
// user could have written runs elevated: the programs are named by absolute system paths, the arguments
// are fixed, and no script file is written.

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::platform {

struct ResyncCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    enum class Outcome { Linux, Windows } outcome = Outcome::Linux;  // how the exit code reads
};

// Linux: chronyd asked to step the clock when it runs, else systemd-timesyncd restarted; both through pkexec.
ResyncCommand linux_resync(bool chronyd_running, const std::filesystem::path& pkexec = "/usr/bin/pkexec");
// Windows: PowerShell from the system folder starts cmd.exe elevated with the time service's commands and
// passes on their exit code.
ResyncCommand windows_resync(const std::filesystem::path& system_root);
// The command for this system.
ResyncCommand system_resync();

// What the command's exit code means.
util::Status resync_verdict(ResyncCommand::Outcome outcome, int exit_code);
// Runs the command and waits for it: success, or the reason in Italian.
util::Status run_resync(const ResyncCommand& command);

}  // namespace kyb_wom::platform
