// File dialogs on Windows: the system's open and save dialogs, each on a thread of its own so that the
// program's window keeps running.

#include <windows.h>
// These need <windows.h> before them.
#include <commdlg.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/datadir.hpp"
#include "platform/file_dialog.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

// Owned jointly by the FileDialog and its detached thread; whichever lets go last frees it. The
// mutex guards answer.
struct FileDialog::State {
    std::mutex mutex;
    std::optional<DialogAnswer> answer;
};

namespace {

// "ADIF\0*.adi;*.adif\0\0".
std::wstring filter_text(const std::vector<FileFilter>& filters) {
    std::wstring out;
    for (const FileFilter& f : filters) {
        std::wstring patterns;
        for (const auto& ext : f.extensions) patterns += (patterns.empty() ? L"*." : L";*.") + win_widen(ext);
        // The NULs are added as single characters, since a L"\0" literal would count as an empty
        // string and append nothing.
        out += win_widen(f.name) + L'\0' + patterns + L'\0';
    }
    // The extra NUL closes the whole list. Without filters the text stays empty, and run_native
    // then passes a null pointer.
    if (!out.empty()) out += L'\0';
    return out;
}

// Blocks until the user answers, so it belongs on the dialog's own thread.
DialogAnswer run_native(const DialogRequest& request) {
    const std::filesystem::path folder = request.folder.empty() ? documents_folder() : request.folder;
    // Serves both ways: it carries the proposed name in and the chosen path out. The size leaves
    // room for the longest extended path Windows accepts.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring proposed = win_widen(request.file_name);
    // Copies at most 32767 characters, so that the last place keeps its NUL and the name is ended
    // whatever its length.
    std::copy(proposed.begin(), proposed.begin() + std::min(proposed.size(), name.size() - 1), name.begin());
    // ofn only points into these strings, so they have to outlive the dialog call.
    const std::wstring filters = filter_text(request.filters);
    const std::wstring title = win_widen(request.title);
    const std::wstring start = folder.wstring();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filters.empty() ? nullptr : filters.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    ofn.lpstrTitle = title.c_str();
    // OFN_NOCHANGEDIR asks the dialog to put the working folder back: it belongs to the whole
    // process, and documents_folder falls back on it.
    ofn.Flags =
        OFN_NOCHANGEDIR | OFN_EXPLORER | (request.save ? OFN_OVERWRITEPROMPT : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
    const BOOL ok = request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (ok) return std::optional<std::filesystem::path>{std::filesystem::path(name.data())};
    // The call returns false for a cancel and for a failure alike; an extended error of 0 means
    // the user cancelled.
    const DWORD err = CommDlgExtendedError();
    if (err == 0) return std::optional<std::filesystem::path>{};
    return util::Err{"errore della finestra di sistema " + std::to_string(err)};
}

}  // namespace

FileDialog::FileDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
FileDialog::FileDialog(FileDialog&&) noexcept = default;
FileDialog& FileDialog::operator=(FileDialog&&) noexcept = default;
// Gives up only this side's share of the state. An open dialog runs on and leaves its answer where
// nobody polls for it.
FileDialog::~FileDialog() = default;

util::Result<FileDialog> FileDialog::open(const DialogRequest& request) {
    auto state = std::make_shared<State>();
    try {
        // The system dialog cannot be closed from outside: the thread keeps the state alive until it ends.
        std::thread([state, request] {
            DialogAnswer a = run_native(request);
            std::lock_guard lock(state->mutex);
            state->answer = std::move(a);
        }).detach();
    } catch (const std::system_error& e) {
        // Only a thread that could not be created is reported from here; a failure of the dialog
        // itself arrives through poll.
        return util::Err{e.what()};
    }
    return FileDialog(std::move(state));
}

std::optional<DialogAnswer> FileDialog::poll() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->answer, std::nullopt);
}

std::filesystem::path documents_folder() {
    std::error_code ec;
    if (auto profile = env_path("USERPROFILE")) {
        auto docs = *profile / "Documents";
        if (std::filesystem::is_directory(docs, ec)) return docs;
    }
    auto cwd = std::filesystem::current_path(ec);
    // For an empty path run_native sets no start folder, and the system picks one.
    return ec ? std::filesystem::path() : cwd;
}

}  // namespace kyb_wom::platform
