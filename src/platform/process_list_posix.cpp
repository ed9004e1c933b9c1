// Processes through /proc.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/process_list.hpp"

namespace kyb_wom::platform {

namespace {

constexpr std::string_view DELETED = " (deleted)";

std::optional<std::uint32_t> pid_of(const std::string& name) {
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

// The listing reads two small entries of every process; plain system calls keep it to a few microseconds each.
std::string read_entry(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> read_link(const std::string& file) {
    char buf[4096];
    const ssize_t n = ::readlink(file.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
    std::vector<ProcessEntry> out;
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
        const auto pid = pid_of(dir.path().filename().string());
        if (!pid) continue;
        ProcessEntry e;
        e.pid = *pid;
        const std::string base = "/proc/" + std::to_string(*pid) + "/";
        if (auto image = read_link(base + "exe")) {
            std::string text = std::move(*image);
            // A replaced or removed program file still names its old path.
            if (text.size() > DELETED.size() && text.ends_with(DELETED)) text.resize(text.size() - DELETED.size());
            e.image = std::filesystem::path(text);
            e.names.push_back(e.image->filename().string());
        }
        std::string comm = read_entry(base + "comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
        if (!comm.empty() && (e.names.empty() || e.names.front() != comm)) e.names.push_back(comm);
        if (!e.names.empty()) out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> process_args(std::uint32_t pid) {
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

bool ask_to_close(std::uint32_t pid) { return pid != 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0; }

void terminate_process(std::uint32_t pid) {
    if (pid != 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool wait_process_end(std::uint32_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A zombie (ended, not yet reaped by its parent) counts as ended.
        const std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z'))
            return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kyb_wom::platform
