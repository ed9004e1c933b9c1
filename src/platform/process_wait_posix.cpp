#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/process_wait.hpp"

namespace kyb_wom::platform {

namespace {

// True while a process with this id exists (also one of another user, which we may not signal).
bool exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void wait_for_process_exit(std::uint32_t id) {
    // Id 0 would address our own process group, not a process.
    if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX)) return;
    const auto pid = static_cast<pid_t>(id);
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    if (errno != ENOSYS) return;
#endif
    // Kernels without process descriptors: look again every 200 ms.
    while (exists(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace kyb_wom::platform
