#pragma once
// An exclusive lock on a file, held by one process at a time and freed by the system when that process ends,
// however it ends; and a message box for a program that has to say why it does not start.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kyb_wom::platform {

class FileLock {
public:
    enum class State { Held, Busy, Failed };  // held by us; held by another; could not be tried

    // Opens (creating when missing) and locks the file without waiting. Child processes do not inherit it.
    static FileLock try_lock(const std::filesystem::path& file);

    FileLock(FileLock&&) noexcept;
    FileLock& operator=(FileLock&&) noexcept;
    ~FileLock();

    State state() const { return state_; }
    // The system's error text when the lock could not be tried.
    const std::string& error() const { return error_; }

    struct Handle;

private:
    FileLock() = default;
    State state_ = State::Failed;
    std::string error_;
    std::unique_ptr<Handle> handle_;
};

// Whether another holder has the file locked now: tries the lock and lets it go again at once. A file that
// does not exist is not locked.
bool locked_elsewhere(const std::filesystem::path& file);

// Shows an error message to the operator and waits until it is closed (zenity on Linux).
void message_box(std::string_view title, std::string_view text);

}  // namespace kyb_wom::platform
