/*
 * Uses a file opened without sharing as the lock: while one handle is open, further opens fail
 * with a sharing violation. try_lock keeps its handle in the FileLock until the destructor closes
 * it, while locked_elsewhere closes its own at once.
 */
#include <string>

#include "platform/file_lock.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

struct FileLock::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

namespace {
// Opened without sharing: nobody else can open the file while it is held. The handle is not inheritable.
HANDLE open_exclusive(const std::filesystem::path& file, DWORD disposition) {
    return CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
}  // namespace

FileLock FileLock::try_lock(const std::filesystem::path& file) {
    FileLock out;
    auto handle = std::make_unique<Handle>();
    // OPEN_ALWAYS creates the file when it is missing, so the first start needs no preparation.
    handle->h = open_exclusive(file, OPEN_ALWAYS);
    if (handle->h == INVALID_HANDLE_VALUE) {
        // Fetched before any other call can replace the thread's last error. Errors other than the
        // two below leave state_ at Failed.
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION)
            out.state_ = State::Busy;
        else
            out.error_ = win_error_text(err);
        return out;
    }
    out.state_ = State::Held;
    out.handle_ = std::move(handle);
    return out;
}

bool locked_elsewhere(const std::filesystem::path& file) {
    // OPEN_EXISTING makes a missing file fail with an error that is no sharing violation, so the
    // answer is false and no file is created.
    const HANDLE h = open_exclusive(file, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

void message_box(std::string_view title, std::string_view text) {
    MessageBoxW(nullptr, win_widen(text).c_str(), win_widen(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace kyb_wom::platform
