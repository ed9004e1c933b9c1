/*
 * Starts child processes with fork and exec, then reads, writes, signals and reaps them. A start
 * prepares the program path, argument arrays and pipes in the parent and hands the fork to one
 * long-lived thread. The child sets itself up and either execs or sends its errno back through a
 * close-on-exec pipe, so a failed exec is known before the start returns. Afterwards a mutex
 * guards whether the child has been reaped, which signalling and waiting both check first.
 * Dropping the handle closes the child's input, kills what still runs and reaps it.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace kyb_wom::platform {

namespace {

#ifndef CLOSE_RANGE_CLOEXEC
constexpr unsigned CLOSE_RANGE_CLOEXEC = 1U << 2;
#endif

// Niceness of an "above normal" child: one clear step ahead of ordinary work.
constexpr int ABOVE_NORMAL_NICE = -5;

std::string errno_text(int err) { return std::strerror(err); }

// Sole owner of one descriptor. A move leaves -1 behind, so the descriptor is closed once, by its
// last owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // Gives the descriptor up without closing it; the caller must close it.
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct PipeEnds {
    Fd read;
    Fd write;
};

util::Result<PipeEnds> make_pipe() {
    int fds[2];
    // Close-on-exec is set as the pipe is created, so a child forked by another thread at that
    // moment cannot keep an end past its exec. The copies that dup2() makes in the child do not
    // carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return util::Err{errno_text(errno)};
    return PipeEnds{Fd(fds[0]), Fd(fds[1])};
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    // The regular-file test matters because folders usually pass the X_OK check too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The child's own variables win over this program's, so a PATH given in the spec also decides
// where the program is looked up.
std::string env_value(const ProcessSpec& spec, const char* name) {
    for (const auto& [key, value] : spec.env)
        if (key == name) return value;
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The file to execute: a name without "/" is looked up in PATH here, before the fork, because the child may
// only make async-signal-safe calls.
util::Result<std::string> resolve_program(const ProcessSpec& spec) {
    const std::string name = spec.program.native();
    if (name.empty()) return util::Err{errno_text(ENOENT)};
    if (name.find('/') != std::string::npos) return name;
    const std::string path = env_value(spec, "PATH");
    std::size_t start = 0;
    // The `<=` lets an empty last part count: "/bin:" has size 5, so after "/bin" the loop runs
    // again with start 5, finds an empty part and tries the current folder.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return util::Err{errno_text(ENOENT)};
}

std::vector<std::string> build_environment(const ProcessSpec& spec) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view key = entry.substr(0, entry.find('='));
        bool replaced = false;
        // An inherited entry whose key the spec also sets is left out, so the child does not see
        // both values.
        for (const auto& [k, v] : spec.env) replaced = replaced || k == key;
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [k, v] : spec.env) out.push_back(k + "=" + v);
    return out;
}

// The pointers lead into the given strings and end with the null pointer execve() expects. The
// strings must not be changed, moved or destroyed while the pointers are in use.
std::vector<char*> c_pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Everything the child needs, prepared before the fork.
struct ChildPlan {
    std::string file;
    std::vector<std::string> argv_store;
    std::vector<std::string> env_store;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string workdir;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;  // -1 with stderr_to_stdout
    bool stderr_to_stdout = false;
    bool above_normal = false;
    bool end_with_program = true;
    pid_t parent = 0;
    int report_fd = -1;  // close-on-exec pipe: the child writes errno here when it cannot start
};

// errno is copied before write() can change it. The child leaves through _exit(), so the exit
// handlers and unflushed stdio buffers copied from the parent are not run or written a second
// time.
[[noreturn]] void child_fail(int report_fd) {
    int err = errno;
    ssize_t ignored = ::write(report_fd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

// Runs in the forked child: async-signal-safe calls only.
[[noreturn]] void child_main(const ChildPlan& plan) {
    ::setpgid(0, 0);
    if (plan.end_with_program) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl() took effect, no death signal would come; a different
        // parent pid reveals that case.
        if (::getppid() != plan.parent) ::_exit(127);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Exec resets caught signals but keeps ignored ones, such as the SIGPIPE this program may
    // ignore, and it keeps the signal mask. Both are therefore put back to their defaults here.
    // The calls for SIGKILL and SIGSTOP fail, which changes nothing.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (::dup2(plan.stdin_fd, 0) < 0) child_fail(plan.report_fd);
    if (::dup2(plan.stdout_fd, 1) < 0) child_fail(plan.report_fd);
    if (::dup2(plan.stderr_to_stdout ? plan.stdout_fd : plan.stderr_fd, 2) < 0) child_fail(plan.report_fd);
    if (!plan.workdir.empty() && ::chdir(plan.workdir.c_str()) != 0) child_fail(plan.report_fd);
    if (plan.above_normal) ::setpriority(PRIO_PROCESS, 0, ABOVE_NORMAL_NICE);
#ifdef SYS_close_range
    // Descriptors that other threads opened without close-on-exec must not leak into the child: a leaked
    // write end of another child's pipe would hide that child's end of output.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    ::execve(plan.file.c_str(), plan.argv.data(), plan.envp.data());
    // Reached only when execve() fails, since a successful exec does not return.
    child_fail(plan.report_fd);
}

// The thread that forks every child. Linux sends the parent-death signal when the forking *thread* ends, so
// children are forked from one thread that lives as long as the program.
class Spawner {
public:
    static Spawner& get() {
        static Spawner* instance = new Spawner;  // never destroyed: its thread outlives static destruction
        return *instance;
    }

    // Runs `fn` on the spawning thread and blocks until it is done, so `fn` may refer to the
    // caller's local variables. Its result, or an exception it throws, comes back through the
    // future.
    template <typename F>
    auto run(F fn) -> decltype(fn()) {
        using R = decltype(fn());
        // Without the thread the job runs directly on the calling thread.
        if (!thread_ok_) return fn();
        // std::function needs a copyable target and a packaged_task can only be moved, hence the
        // shared pointer.
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto future = task->get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back([task] { (*task)(); });
        }
        ready_.notify_one();
        return future.get();
    }

private:
    Spawner() {
        try {
            std::thread([this] { loop(); }).detach();
            thread_ok_ = true;
        } catch (const std::system_error&) {
            thread_ok_ = false;
        }
    }
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // The condition is tested under the lock, so neither a spurious wake-up nor a job
                // queued before the wait began causes trouble.
                ready_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs after the lock is released, so other threads can queue jobs meanwhile; the jobs
            // themselves run one at a time, in order.
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool thread_ok_ = false;
};

// Forks and execs; returns the child's pid or the errno that stopped it from starting.
util::Result<pid_t> fork_exec(ChildPlan& plan, int report_read) {
    // Read before the fork, because the child compares it with its parent's pid.
    plan.parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) child_main(plan);
    // Saved before close() can overwrite it. This process's copy of the write end must be closed
    // before the read below, which would otherwise never see the end of the pipe.
    int fork_errno = errno;
    ::close(plan.report_fd);
    if (pid < 0) return util::Err{errno_text(fork_errno)};
    ::setpgid(pid, pid);  // also here, so that a kill right after start reaches the group
    int err = 0;
    ssize_t n;
    // Blocks until the child execs or fails. A successful exec closes the write end and gives 0
    // bytes; a failure gives one whole int.
    do {
        n = ::read(report_read, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) {
        int status;
        // The failed child is reaped here, as no Impl will ever hold its pid.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return util::Err{errno_text(err)};
    }
    return pid;
}

// An exit with 3 gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Writing to a child that has closed its input raises SIGPIPE, which by default ends this program;
// once ignored, write() fails with EPIPE instead. A handler the program has already installed is
// left in place.
void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        ::sigaction(SIGPIPE, nullptr, &old);
        if (old.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    });
}

util::Result<std::size_t> read_fd(int fd, char* buffer, std::size_t size) {
    // The descriptor is -1 when the stream was not started as a pipe.
    if (fd < 0) return util::Err{"flusso non collegato"};
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return util::Err{errno_text(errno)};
    }
}

}  // namespace

// The state behind a handle. It lives on the heap because the mutex cannot be moved, while the
// handle can.
struct Process::Impl {
    pid_t pid = -1;
    Fd in;
    Fd out;
    Fd err;
    std::mutex mutex;    // guards the reaped state; every signal is sent under it, so never to a reused pid
    bool reaped = true;  // until a child exists
    int exit_code = -1;

    // True once the child has been reaped (now or earlier).
    bool poll_locked() {
        // The caller must hold `mutex`. Once the child is reaped, waitpid() is not called again,
        // because the system may give the pid to another process.
        if (reaped) return true;
        int status;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            reaped = true;
            exit_code = exit_code_of(status);
        } else if (r < 0) {
            reaped = true;  // not our child any more (ECHILD): nothing left to wait for
        }
        return reaped;
    }

    void kill_now() {
        std::lock_guard lock(mutex);
        if (poll_locked()) return;
        // A negative pid addresses the whole process group, whose id is the child's pid; if that
        // fails, the child alone is signalled.
        if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    }

    // Polls with pauses of 1, 2, 4, 8, 16 and then 20 ms. The mutex is free during each pause, so
    // another thread can kill the child while this one waits.
    std::optional<int> wait_for(std::chrono::milliseconds limit) {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + limit;
        auto step = std::chrono::milliseconds(1);
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (poll_locked()) return exit_code;
            }
            auto now = clock::now();
            if (now >= deadline) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            // `left` is rounded down, so 0.4 ms becomes 0; the extra millisecond avoids a pause of
            // zero that would spin until the deadline.
            std::this_thread::sleep_for(std::min(step, left + std::chrono::milliseconds(1)));
            step = std::min(step * 2, std::chrono::milliseconds(20));
        }
    }

    ~Impl() {
        // Closed first, so a child reading its input sees the end of it; the child gets no time to
        // finish before the kill.
        in.reset();
        bool done;
        {
            std::lock_guard lock(mutex);
            done = poll_locked();
        }
        if (!done) {
            kill_now();
            // Waiting after the kill reaps the child, which would otherwise remain as a zombie.
            while (!wait_for(std::chrono::hours(1))) {
            }
        }
    }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
// Assigning over a handle destroys its old Impl, which kills and reaps a child still running
// there.
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

util::Result<Process> Process::start(const ProcessSpec& spec) {
    auto file = resolve_program(spec);
    if (!file) return util::Err{file.error()};

    // Opened for reading and writing, so one descriptor can serve as any of the three streams.
    Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null_fd.get() < 0) return util::Err{errno_text(errno)};

    auto impl = std::make_unique<Impl>();
    ChildPlan plan;
    plan.file = *file;
    // The child sees the program name as the caller gave it, not the path found in PATH.
    plan.argv_store.push_back(spec.program.native());
    for (const auto& a : spec.args) plan.argv_store.push_back(a);
    plan.env_store = build_environment(spec);
    // Taken only once both stores are complete, since adding a string could move the others.
    plan.argv = c_pointers(plan.argv_store);
    plan.envp = c_pointers(plan.env_store);
    plan.workdir = spec.workdir.native();
    plan.above_normal = spec.above_normal_priority;
    plan.end_with_program = spec.end_with_program;

    // The child's ends stay open here until the fork is done.
    Fd child_in, child_out, child_err;
    if (spec.stdin_mode == Stream::Pipe) {
        auto p = make_pipe();
        if (!p) return util::Err{p.error()};
        child_in = std::move(p->read);
        impl->in = std::move(p->write);
        ignore_sigpipe_once();
    }
    if (spec.stdout_mode == Stream::Pipe) {
        auto p = make_pipe();
        if (!p) return util::Err{p.error()};
        child_out = std::move(p->write);
        impl->out = std::move(p->read);
    }
    if (spec.stderr_mode == Stream::Pipe) {
        auto p = make_pipe();
        if (!p) return util::Err{p.error()};
        child_err = std::move(p->write);
        impl->err = std::move(p->read);
    }
    plan.stdin_fd = child_in.get() >= 0 ? child_in.get() : null_fd.get();
    plan.stdout_fd = child_out.get() >= 0 ? child_out.get() : null_fd.get();
    plan.stderr_to_stdout = spec.stderr_mode == Stream::ToStdout;
    plan.stderr_fd = child_err.get() >= 0 ? child_err.get() : null_fd.get();

    auto report = make_pipe();
    if (!report) return util::Err{report.error()};
    // Released because fork_exec() closes this end itself before it reads; an Fd still owning it
    // would close the number a second time.
    plan.report_fd = report->write.release();
    int report_read = report->read.get();

    auto pid = Spawner::get().run([&] { return fork_exec(plan, report_read); });
    if (!pid) return util::Err{pid.error()};
    impl->pid = *pid;
    // Only now does the destructor have a child to kill and reap. The error returns above leave
    // `reaped` true, so dropping `impl` there only closes pipes.
    impl->reaped = false;
    return Process(std::move(impl));
}

// Gives -1 for a handle that has been moved from; the other calls need one that still holds its
// child.
long Process::id() const { return impl_ ? static_cast<long>(impl_->pid) : -1; }

util::Result<std::size_t> Process::read_stdout(char* buffer, std::size_t size) {
    return read_fd(impl_->out.get(), buffer, size);
}

util::Result<std::size_t> Process::read_stderr(char* buffer, std::size_t size) {
    return read_fd(impl_->err.get(), buffer, size);
}

util::Status Process::write_stdin(std::string_view data) {
    int fd = impl_->in.get();
    if (fd < 0) return util::Err{"flusso non collegato"};
    // A pipe may take only part of the data, so the rest is offered again, and the call blocks
    // while the pipe is full.
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::Err{errno_text(errno)};
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return util::ok_status();
}

void Process::close_stdin() { impl_->in.reset(); }

void Process::kill() { impl_->kill_now(); }

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) { return impl_->wait_for(limit); }

int Process::wait() {
    for (;;) {
        // Each round has a finite deadline; the loop repeats it for a child that runs longer than
        // an hour.
        if (auto code = impl_->wait_for(std::chrono::hours(1))) return *code;
    }
}

// A limit of 0 polls exactly once, and that poll also reaps a child that has ended.
bool Process::running() { return !impl_->wait_for(std::chrono::milliseconds(0)).has_value(); }

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // A process confined to 2 of 8 processors gets 2. If the call fails, the count comes from the
    // standard library, which returns 0 when it does not know.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

}  // namespace kyb_wom::platform

namespace kyb_wom::platform {
std::uint32_t own_process_id() { return static_cast<std::uint32_t>(::getpid()); }
}  // namespace kyb_wom::platform
