// Processes through /proc.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <thread>

#include "platform/process_list.hpp"

namespace kyb_wom::platform {

namespace {

constexpr std::string_view DELETED = " (deleted)";
// The system keeps at most this many characters of a process's own name.
constexpr std::size_t NAME_MAX_KEPT = 15;

// Accepts a /proc entry only when its whole name is a decimal number from 1 to 4294967295, so
// "self" fails at its first letter. The limit of ten digits keeps the 64-bit sum from overflowing
// before the range check.
std::optional<std::uint32_t> pid_of(std::string_view name) {
    if (name.empty() || name.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v == 0 || v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::string read_small(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "PID/entry", relative to /proc, built without allocating.
struct EntryPath {
    char text[40];
    EntryPath(std::string_view pid, std::string_view entry) {
        // Two bytes stay reserved for the slash and the closing NUL: with "comm" the pid may take
        // 40 - 4 - 2 = 34 characters, far more than its ten digits.
        const std::size_t n = std::min(pid.size(), sizeof text - entry.size() - 2);
        std::memcpy(text, pid.data(), n);
        text[n] = '/';
        std::memcpy(text + n + 1, entry.data(), entry.size());
        text[n + 1 + entry.size()] = '\0';
    }
};

// The listing reads one small entry of every process and the image link of a few; plain system calls
// relative to an open /proc and buffers on the stack keep that to a few microseconds per process.
std::string_view read_name(int proc, std::string_view pid, std::span<char> buf) {
    const int fd = ::openat(proc, EntryPath(pid, "comm").text, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    ::close(fd);
    std::string_view name(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
    return name;
}

std::optional<std::string_view> read_image(int proc, std::string_view pid, std::span<char> buf) {
    const ssize_t n = ::readlinkat(proc, EntryPath(pid, "exe").text, buf.data(), buf.size());
    // readlinkat() cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and counts as unreadable.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
    std::string_view image(buf.data(), static_cast<std::size_t>(n));
    // A replaced or removed program file still names its old path.
    if (image.size() > DELETED.size() && image.ends_with(DELETED)) image.remove_suffix(DELETED.size());
    return image;
}

std::string_view file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<ProcessEntry> processes_where(const std::function<bool(std::string_view name)>& wanted) {
    std::vector<ProcessEntry> out;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return out;
    // This descriptor belongs to `dir` and is closed by closedir(), so it needs no close of its
    // own and is valid only until then.
    const int proc = ::dirfd(dir);
    char name_buf[64];
    char image_buf[4096];
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view pid_text(d->d_name);
        const auto pid = pid_of(pid_text);
        if (!pid) continue;
        // `name` and `image` are views into the two stack buffers, which the next process
        // overwrites; what is kept must be copied into the entry.
        const std::string_view name = read_name(proc, pid_text, name_buf);
        bool take = !name.empty() && wanted(name);
        std::optional<std::string_view> image;
        if (take || name.size() >= NAME_MAX_KEPT || name.empty()) {
            image = read_image(proc, pid_text, image_buf);
            if (image && !take) take = wanted(file_name(*image));
        }
        if (!take) continue;
        ProcessEntry e;
        e.pid = *pid;
        if (image) {
            e.image = std::filesystem::path(*image);
            e.names.emplace_back(file_name(*image));
        }
        // The image's file name comes first and the own name follows only if it differs: a script
        // "backup" run by /usr/bin/python3 gives "python3", "backup".
        if (!name.empty() && (e.names.empty() || e.names.front() != name)) e.names.emplace_back(name);
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return out;
}

std::vector<ProcessEntry> list_processes() {
    return processes_where([](std::string_view) { return true; });
}

std::vector<std::string> process_args(std::uint32_t pid) {
    // The arguments are separated by NUL bytes, and an empty one is kept: "prog\0-a\0\0" gives
    // "prog", "-a" and "".
    const std::string all = read_small("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        out.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!out.empty()) out.erase(out.begin());
    return out;
}

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

// Pid 0 is refused because kill() would take it as the caller's own process group.
bool ask_to_close(std::uint32_t pid) { return pid != 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0; }

void terminate_process(std::uint32_t pid) {
    if (pid != 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool wait_process_end(std::uint32_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A zombie (ended, not yet reaped by its parent) counts as ended.
        const std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat");
        // The name stands in parentheses and may itself contain some, so the last one is searched
        // for. In "7 (a) b) Z" it is at index 7, and the state letter at index 9.
        const auto close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z'))
            return true;
        // Checked after the look at the process, so a limit of 0 still looks once.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kyb_wom::platform
