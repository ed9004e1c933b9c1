/*
 * Starts programs through fork and execv and writes the desktop launcher. spawn_detached forks
 * twice: the middle process exits at once, the grandchild becomes the program, and a close-on-exec
 * pipe tells the parent whether execv worked. run_in_place calls execv directly in this process.
 * create_instance_shortcut finds the desktop folder, builds the entry and stores it with
 * write_file_atomic before marking it executable.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "platform/launch.hpp"
#include "platform/process.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::platform {

namespace {

[[noreturn]] void fail_child(int pipe_fd) {
    // errno is read before write can change it. _exit skips exit handlers and the flushing of
    // stdio buffers copied from the parent, which would print their text twice.
    int err = errno;
    [[maybe_unused]] auto n = ::write(pipe_fd, &err, sizeof err);
    ::_exit(127);
}

// The user's desktop folder: what xdg-user-dir names, else "Desktop" in HOME.
std::optional<std::filesystem::path> desktop_dir() {
    ProcessSpec spec;
    spec.program = "xdg-user-dir";
    spec.args = {"DESKTOP"};
    auto run = run_capture(spec, std::chrono::seconds(5));
    if (run && run->exit_code == 0) {
        std::string dir = util::trim(run->out);
        std::error_code ec;
        // The tool's answer counts only if it names an existing folder; otherwise HOME is tried.
        if (!dir.empty() && std::filesystem::is_directory(dir, ec)) return std::filesystem::path(dir);
    }
    auto home = env_path("HOME");
    std::error_code ec;
    if (home && std::filesystem::is_directory(*home / "Desktop", ec)) return *home / "Desktop";
    return std::nullopt;
}

// The argument vector of execv: the program, `args`, and the closing null; `storage` holds the texts.
std::vector<char*> argv_of(const std::string& file, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.push_back(file);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only after the last insertion, since a growing vector moves its strings.
    // `storage` must outlive the returned vector.
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

util::Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const std::string file = program.native();
    std::vector<std::string> storage;
    // Built before fork: allocating in the child could deadlock if another thread held the heap
    // lock at that moment.
    const std::vector<char*> argv = argv_of(file, args, storage);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return util::Err{std::strerror(errno)};
    pid_t child = ::fork();
    if (child < 0) {
        int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return util::Err{std::strerror(err)};
    }
    if (child == 0) {
        // The intermediate child ends at once, so the started program belongs to nobody here.
        ::close(fds[0]);
        pid_t grandchild = ::fork();
        if (grandchild < 0) fail_child(fds[1]);
        if (grandchild > 0) ::_exit(0);
        ::setsid();
        // The signal mask and an ignored SIGPIPE survive execv, so both are reset for the new
        // program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd < 0 || ::dup2(null_fd, 0) < 0) fail_child(fds[1]);
        ::execv(file.c_str(), argv.data());
        fail_child(fds[1]);
    }
    ::close(fds[1]);
    int status = 0;
    // Reaps the middle process, so no zombie remains; the program itself is not waited for.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int child_errno = 0;
    ssize_t n;
    do {
        // Blocks until execv succeeds or fails. Success closes the last write end and gives 0
        // bytes; failure delivers a whole int with the errno.
        n = ::read(fds[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) return util::Err{std::strerror(child_errno)};
    return util::ok_status();
}

util::Status run_in_place(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const std::string file = program.native();
    std::vector<std::string> storage;
    const std::vector<char*> argv = argv_of(file, args, storage);
    // What this image buffered would be lost with it.
    std::fflush(nullptr);
    ::execv(file.c_str(), argv.data());
    // Reached only when execv failed.
    return util::Err{std::strerror(errno)};
}

util::Result<std::filesystem::path> create_instance_shortcut(const InstanceShortcut& s) {
    auto desktop = desktop_dir();
    if (!desktop) return util::Err{"cartella Desktop non trovata"};
    // A bare program name has no parent, so the launcher works in ".".
    std::filesystem::path workdir = s.program.has_parent_path() ? s.program.parent_path() : ".";
    std::optional<std::string> icon;
    if (s.icon) icon = path_text(*s.icon);
    auto text = desktop_entry(s.instance, path_text(s.program), path_text(workdir), icon);
    if (!text) return util::Err{"percorso del programma non valido per un collegamento"};
    auto file = *desktop / ("KYB-WOM " + s.instance + ".desktop");
    auto written = write_file_atomic(file, *text);
    if (!written) return util::Err{written.error()};
    // Desktops start only launchers marked executable.
    ::chmod(file.c_str(), 0755);
    return file;
}

}  // namespace kyb_wom::platform
