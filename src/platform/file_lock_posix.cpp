/*
 * Uses an exclusive flock that lasts as long as its descriptor stays open. try_lock moves the
 * descriptor into the FileLock's Handle, whose destructor closes it and so frees the lock, while
 * locked_elsewhere tries the same lock on a short-lived descriptor of its own. The message box is
 * a zenity child that is waited for.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/file_dialog.hpp"
#include "platform/file_lock.hpp"
#include "platform/process.hpp"

namespace kyb_wom::platform {

struct FileLock::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

FileLock FileLock::try_lock(const std::filesystem::path& file) {
    FileLock out;
    auto handle = std::make_unique<Handle>();
    // Without O_CLOEXEC a started program would share the open file and keep the lock after this
    // process ended.
    handle->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle->fd < 0) {
        out.error_ = std::strerror(errno);
        return out;
    }
    // flock belongs to the open file, so a second open in this same process counts as another holder too.
    if (::flock(handle->fd, LOCK_EX | LOCK_NB) != 0) {
        // Any other error leaves state_ at its initial Failed.
        if (errno == EWOULDBLOCK) {
            out.state_ = State::Busy;
        } else {
            out.error_ = std::strerror(errno);
        }
        return out;
    }
    out.state_ = State::Held;
    out.handle_ = std::move(handle);
    return out;
}

bool locked_elsewhere(const std::filesystem::path& file) {
    // Opened without O_CREAT, so that asking leaves no new file behind.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Worked out before close, which may change errno and which also frees the lock if it was won
    // here.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

void message_box(std::string_view title, std::string_view text) {
    ProcessSpec launch =
        zenity_launch({"--error", "--no-markup", "--title=" + std::string(title), "--text=" + std::string(text)});
    launch.stdout_mode = Stream::Null;
    auto shown = Process::start(launch);
    if (shown) shown->wait();
}

}  // namespace kyb_wom::platform
