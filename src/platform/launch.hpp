#pragma once
// Starting the program again as an independent process, and putting a launcher for it on the desktop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::platform {

// File name of the program in its folder.
#ifdef _WIN32
inline constexpr std::string_view PROGRAM_FILE_NAME = "kyb-wom.exe";
#else
inline constexpr std::string_view PROGRAM_FILE_NAME = "kyb-wom";
#endif

// Starts `program` with `args`: standard input empty, output and error inherited, own working folder and
// environment unchanged. The child is neither waited for nor tracked and outlives this program. Returns
// the system's error text when it cannot be started.
util::Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs `program` with `args` in this program's place. On POSIX the running image is replaced: the same
// process id, terminal, standard streams, environment and signals, so whoever started this program keeps it;
// the call returns only with the system's error text. On Windows it starts as spawn_detached does and the
// caller ends.
util::Status run_in_place(const std::filesystem::path& program, const std::vector<std::string>& args);

// A desktop launcher that starts `program` with the arguments "--instance NAME".
struct InstanceShortcut {
    std::string instance;  // clean instance name: capital letters, digits, "-"
    std::filesystem::path program;
    std::optional<std::filesystem::path> icon;
};

// Writes the launcher into the user's desktop folder and returns its path, or an error text
// ("cartella Desktop non trovata" when there is no desktop folder).
util::Result<std::filesystem::path> create_instance_shortcut(const InstanceShortcut& shortcut);

// The icon file for launchers in the program folder `dir`, when there is one.
std::optional<std::filesystem::path> shortcut_icon(const std::filesystem::path& dir);

// ---- Texts of the launchers (pure; both platforms' forms are built everywhere so they can be tested)

// `text` with every single quote (' and U+2018 to U+201B) doubled, for a PowerShell string in single quotes.
std::string powershell_quote(std::string_view text);
// The PowerShell command that makes the Windows shortcut `lnk` (paths as text).
std::string powershell_shortcut_command(std::string_view lnk, std::string_view program, std::string_view instance,
                                        std::string_view workdir, std::optional<std::string_view> icon);
// One argument of a desktop entry's Exec key, quoted (the file-level escaping is applied separately).
std::string desktop_exec_arg(std::string_view arg);
// A value of a desktop entry written with the file's escapes (\\, \n, \t, \r, leading \s).
std::string desktop_escape(std::string_view value);
// The whole desktop entry of the launcher; none when a path cannot be written in one (a line feed in it).
std::optional<std::string> desktop_entry(std::string_view instance, std::string_view program, std::string_view workdir,
                                         std::optional<std::string_view> icon);

}  // namespace kyb_wom::platform
