// Modem lines for pseudo-terminals, which have none (the kernel answers ENOTTY to TIOCMGET/SET/BIS/BIC on both
// ends). Preloaded into a test process (or a radio program it starts), this library takes over those requests
// for /dev/pts/N (either side) when the kernel refuses them: the bits of each pty live in the file "pts-N" of
// $KYB_MODEM_DIR, shared by every process, and each change is appended to "$KYB_MODEM_DIR/log" as "pts-N <pid> dtr=D
// rts=R". A pty that was never written reads DTR and RTS raised, as a serial port does right after the system opened
// it. A file "fail-N" in the folder makes every request on pts N fail with EIO.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

IoctlFn real_ioctl() {
    static IoctlFn fn = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return fn;
}

// The N of /dev/pts/N behind the descriptor, or -1.
int pts_number(int fd) {
    char link[64], target[256];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return -1;
    target[n] = '\0';
    if (std::strncmp(target, "/dev/pts/", 9) == 0) return std::atoi(target + 9);
    // The master side: the kernel tells its number.
    unsigned int number = 0;
    if (std::strcmp(target, "/dev/ptmx") == 0 && real_ioctl()(fd, TIOCGPTN, &number) == 0)
        return static_cast<int>(number);
    return -1;
}

bool exists(const char* dir, const char* name, int pts) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s-%d", dir, name, pts);
    return access(path, F_OK) == 0;
}

// Applies the request to the stored bits under an exclusive lock of the pty's file.
int emulate(const char* dir, int pts, unsigned long request, int* arg) {
    if (exists(dir, "fail", pts)) {
        errno = EIO;
        return -1;
    }
    char path[512];
    std::snprintf(path, sizeof path, "%s/pts-%d", dir, pts);
    const int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) return -1;
    flock(file, LOCK_EX);
    char text[32] = {};
    const ssize_t got = pread(file, text, sizeof text - 1, 0);
    int bits = got > 0 ? std::atoi(text) : (TIOCM_DTR | TIOCM_RTS);
    const int before = bits;
    switch (request) {
        case TIOCMGET:
            *arg = bits;
            break;
        case TIOCMSET:
            bits = *arg;
            break;
        case TIOCMBIS:
            bits |= *arg;
            break;
        case TIOCMBIC:
            bits &= ~*arg;
            break;
    }
    const int len = std::snprintf(text, sizeof text, "%d\n", bits);
    if (ftruncate(file, 0) == 0 && pwrite(file, text, static_cast<size_t>(len), 0) == len && bits != before) {
        char logpath[512], line[128];
        std::snprintf(logpath, sizeof logpath, "%s/log", dir);
        const int log = open(logpath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log >= 0) {
            const int n = std::snprintf(line, sizeof line, "pts-%d %d dtr=%d rts=%d\n", pts, static_cast<int>(getpid()),
                                        (bits & TIOCM_DTR) ? 1 : 0, (bits & TIOCM_RTS) ? 1 : 0);
            if (write(log, line, static_cast<size_t>(n)) != n) {
            }
            close(log);
        }
    }
    flock(file, LOCK_UN);
    close(file);
    return 0;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    const int result = real_ioctl()(fd, request, arg);
    const bool modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (result == 0 || !modem || errno != ENOTTY) return result;
    const char* dir = std::getenv("KYB_MODEM_DIR");
    const int pts = pts_number(fd);
    if (dir == nullptr || pts < 0) {
        errno = ENOTTY;
        return result;
    }
    return emulate(dir, pts, request, static_cast<int*>(arg));
}
