#pragma once
// Open-file and save-file dialogs that never hold up the caller: the dialog runs beside the program (a zenity
// child on Linux, the system dialog on its own thread on Windows) and the caller polls for the answer.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "util/result.hpp"

namespace kyb_wom::platform {

struct FileFilter {
    std::string name;                     // "ADIF"
    std::vector<std::string> extensions;  // without the dot: "adi", "adif"
};

struct DialogRequest {
    bool save = false;  // a save dialog (asks before replacing a file) instead of an open dialog
    std::string title;
    // Start folder; empty: the user's documents folder (see documents_folder).
    std::filesystem::path folder;
    std::string file_name;  // proposed name (save dialogs)
    std::vector<FileFilter> filters;
};

// What a dialog ended with: the chosen file, or none when the user cancelled; an error when no dialog could be
// shown or it failed.
using DialogAnswer = util::Result<std::optional<std::filesystem::path>>;

// One dialog on screen. Dropping it while it is open closes the dialog (on Windows, the dialog stays until the
// user answers and its answer is dropped).
class FileDialog {
public:
    // Starts the dialog; an error when it cannot be started (zenity missing).
    static util::Result<FileDialog> open(const DialogRequest& request);

    FileDialog(FileDialog&&) noexcept;
    FileDialog& operator=(FileDialog&&) noexcept;
    ~FileDialog();

    // The answer once the dialog has ended; none while it is still open. Returns the answer once.
    std::optional<DialogAnswer> poll();

    struct State;

private:
    explicit FileDialog(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The documents folder: on Linux `xdg-user-dir DOCUMENTS` when that folder exists, else HOME, else the working
// folder; on Windows USERPROFILE\Documents when it exists, else the working folder; empty when none is known.
std::filesystem::path documents_folder();

// ---- zenity (pure, built everywhere so it can be tested)

// The zenity arguments of a request whose start folder is `folder`.
std::vector<std::string> zenity_args(const DialogRequest& request, const std::filesystem::path& folder);
// How zenity is started with `args`, for the dialogs and the message boxes: with a UTF-8 locale, since without
// one it refuses a text with accented letters and shows nothing.
ProcessSpec zenity_launch(std::vector<std::string> args);
// The answer of a finished zenity: exit 0 gives the path on standard output (less one line end); exit 1 is a
// cancel unless zenity could not open its window; every other end is an error.
DialogAnswer zenity_answer(std::optional<int> exit_code, const std::string& out, const std::string& err);

}  // namespace kyb_wom::platform
