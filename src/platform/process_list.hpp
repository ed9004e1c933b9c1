#pragma once
// The processes of the system: listing them with their executable names and images, reading their
// arguments, asking one to close and ending it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyb_wom::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    // The executable's file name as the system reports it; on Linux also the process's own name when that
    // differs (a script keeps the interpreter as its image but carries its own name).
    std::vector<std::string> names;
    std::optional<std::filesystem::path> image;  // none when it cannot be read
};

// Every process that can be seen, in the system's order; empty when they cannot be listed.
std::vector<ProcessEntry> list_processes();
// The processes one of whose names `wanted` accepts, in the system's order, so that a look for a few programs
// among hundreds of processes costs little more than listing them. On Linux a process is known first by its
// own name (which is its program file's name unless it renamed itself); its image is read only when that name
// is wanted or may have been cut to the system's 15 characters, and then its file name counts too.
std::vector<ProcessEntry> processes_where(const std::function<bool(std::string_view name)>& wanted);
// The arguments of a process after its program; empty when they cannot be read.
std::vector<std::string> process_args(std::uint32_t pid);
std::uint32_t own_pid();
// Asks the process to close as its close button would (POSIX: SIGTERM; Windows: a close message to its
// windows); false when it cannot be asked.
bool ask_to_close(std::uint32_t pid);
// Ends the process at once.
void terminate_process(std::uint32_t pid);
// Waits at most `limit` for the process to end; true when it has ended (or never existed).
bool wait_process_end(std::uint32_t pid, std::chrono::milliseconds limit);

}  // namespace kyb_wom::platform
