/*
 * Starts child processes with CreateProcessW and gives access to their pipes, exit code and
 * termination. Process::start resolves the program, builds the command line and environment block,
 * and connects each of the three streams to a pipe or to the NUL device. The resulting Process
 * owns an Impl, on which the read, write, wait and kill methods work and whose destructor ends a
 * child still running. Failures come back as util::Err, and the Handle owners close what was
 * opened so far.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/process.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

namespace {

// Sole owner of a Win32 handle: it can be moved but not copied, since declaring the move
// operations removes the copies, so a handle is closed once.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    void reset() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// One argument quoted the way CommandLineToArgvW and the C runtime split command lines.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += arg[i];
    }
    line += L'"';
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

// This program's environment with the additions, as a sorted, double-NUL-terminated block.
std::wstring environment_block(const ProcessSpec& launch) {
    std::vector<std::wstring> entries;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (wchar_t* e = env; *e; e += wcslen(e) + 1) entries.emplace_back(e);
        FreeEnvironmentStringsW(env);
    }
    auto name_of = [](const std::wstring& entry) {
        std::size_t eq = entry.find(L'=', 1);  // entries such as "=C:=C:\x" begin with "="
        return std::wstring_view(entry).substr(0, eq);
    };
    for (const auto& [key, value] : launch.env) {
        std::wstring k = win_widen(key);
        // Windows treats variable names without regard to case, so an addition for "path" replaces
        // an inherited "Path"; a key given twice keeps its last value.
        std::erase_if(entries, [&](const std::wstring& e) { return same_name(name_of(e), k); });
        entries.push_back(k + L"=" + win_widen(value));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
        auto x = name_of(a), y = name_of(b);
        return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& e : entries) {
        block += e;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Every child that should end with the program goes into one job object that kills its members when the
// program's last handle to it closes, that is when the program ends.
HANDLE program_job() {
    // Created on first use and kept open for the life of the program; a null result is kept too,
    // and start() then skips the assignment. The handle is not inheritable, so no child can keep
    // the job alive by inheriting it.
    static HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
            info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &info, sizeof info);
        }
        return j;
    }();
    return job;
}

// The PATH the child will see: the one given in the ProcessSpec, else this program's.
std::wstring search_path(const ProcessSpec& launch) {
    for (const auto& [key, value] : launch.env)
        if (same_name(win_widen(key), L"PATH")) return win_widen(value);
    // The first call returns the size with the final NUL, or 0 when PATH is unset; the second
    // returns the length without it. For a value of 4 characters that is 5, then 4, so a
    // successful copy shows as got < path.size().
    std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
    DWORD got = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    path.resize(got < path.size() ? got : 0);  // grown in between: the old value is gone
    return path;
}

// Why a program could not be started. A missing program reads as on POSIX (the text of ENOENT), which the
// callers put into their own messages, rather than in the words of the system's language.
std::string start_error(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::strerror(ENOENT);
    return win_error_text(code);
}

// A bare name is looked up in PATH alone: the system's own search would try this program's folder and the
// current folder first, where a stray program of the same name would run instead.
util::Result<std::wstring> resolve_program(const ProcessSpec& launch) {
    const std::filesystem::path& program = launch.program;
    if (program.has_parent_path()) return program.wstring();
    const std::wstring path = search_path(launch);
    // A null buffer makes SearchPathW return the size needed, with the NUL; the second call
    // returns the length without it, to which the string is cut. The extension is added only to
    // names that have none.
    DWORD n = SearchPathW(path.c_str(), program.c_str(), L".exe", 0, nullptr, nullptr);
    if (n == 0) return util::Err{start_error(GetLastError())};
    std::wstring out(n, L'\0');
    n = SearchPathW(path.c_str(), program.c_str(), L".exe", n, out.data(), nullptr);
    if (n == 0) return util::Err{start_error(GetLastError())};
    out.resize(n);
    return out;
}

struct InheritablePipe {
    Handle ours;
    Handle child;
};

// A pipe whose child end is inheritable; `child_reads` gives the child the read end.
util::Result<InheritablePipe> make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) return util::Err{win_error_text()};
    InheritablePipe p;
    p.ours = Handle(child_reads ? w : r);
    p.child = Handle(child_reads ? r : w);
    SetHandleInformation(p.ours.get(), HANDLE_FLAG_INHERIT, 0);
    return p;
}

}  // namespace

struct Process::Impl {
    Handle process;
    DWORD pid = 0;
    Handle in;
    Handle out;
    Handle err;
    std::mutex mutex;

    // Closes the child's input first, then terminates a child that has not ended by then and
    // blocks until it is gone. Without a process, as after a failed start, only the handles are
    // closed.
    ~Impl() {
        in.reset();
        if (process.get() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), INFINITE);
        }
    }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
// Assigning over a Process that still has a running child ends that child, through the old Impl's
// destructor.
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

util::Result<Process> Process::start(const ProcessSpec& launch) {
    auto file = resolve_program(launch);
    if (!file) return util::Err{file.error()};

    std::wstring command_line;
    append_quoted(command_line, launch.program.wstring());
    for (const auto& a : launch.args) append_quoted(command_line, win_widen(a));

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle null_dev(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                OPEN_EXISTING, 0, nullptr));
    if (!null_dev.get()) return util::Err{win_error_text()};

    auto impl = std::make_unique<Impl>();
    // These close when start() returns, which leaves the pipe ends to the child. If this program
    // kept the write end of stdout open, read_stdout() would never see the end of the stream.
    Handle child_in, child_out, child_err;
    if (launch.stdin_mode == Stream::Pipe) {
        auto p = make_pipe(true);
        if (!p) return util::Err{p.error()};
        impl->in = std::move(p->ours);
        child_in = std::move(p->child);
    }
    if (launch.stdout_mode == Stream::Pipe) {
        auto p = make_pipe(false);
        if (!p) return util::Err{p.error()};
        impl->out = std::move(p->ours);
        child_out = std::move(p->child);
    }
    if (launch.stderr_mode == Stream::Pipe) {
        auto p = make_pipe(false);
        if (!p) return util::Err{p.error()};
        impl->err = std::move(p->ours);
        child_err = std::move(p->child);
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = child_in.get() ? child_in.get() : null_dev.get();
    si.StartupInfo.hStdOutput = child_out.get() ? child_out.get() : null_dev.get();
    si.StartupInfo.hStdError = launch.stderr_mode == Stream::ToStdout ? si.StartupInfo.hStdOutput
                               : child_err.get()                    ? child_err.get()
                                                                    : null_dev.get();

    // Only these handles are inherited, so a child never holds another child's pipe open.
    std::vector<HANDLE> inherit{si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError};
    std::sort(inherit.begin(), inherit.end());
    // Handles can repeat: with no pipes all three are the NUL handle, and the list shrinks from 3
    // entries to 1.
    inherit.erase(std::unique(inherit.begin(), inherit.end()), inherit.end());
    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<char> attr_store(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_store.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) return util::Err{win_error_text()};
    // The attribute list keeps a pointer to this array, so `inherit` must live until
    // DeleteProcThreadAttributeList.
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                   inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
        DeleteProcThreadAttributeList(attrs);
        return util::Err{win_error_text()};
    }
    si.lpAttributeList = attrs;

    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (launch.above_normal_priority) flags |= ABOVE_NORMAL_PRIORITY_CLASS;
    if (launch.end_with_program) flags |= CREATE_SUSPENDED;  // joins the job before it runs
    std::wstring env = environment_block(launch);
    std::wstring workdir = launch.workdir.wstring();

    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a mutable buffer. Inheritance
    // must be switched on for the handle list to work.
    BOOL ok = CreateProcessW(file->c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, env.data(),
                             workdir.empty() ? nullptr : workdir.c_str(), &si.StartupInfo, &pi);
    // Saved at once, because the clean-up call may overwrite the last error.
    DWORD create_error = GetLastError();
    DeleteProcThreadAttributeList(attrs);
    if (!ok) return util::Err{start_error(create_error)};
    impl->process = Handle(pi.hProcess);
    impl->pid = pi.dwProcessId;
    Handle thread(pi.hThread);
    if (launch.end_with_program) {
        if (HANDLE job = program_job()) AssignProcessToJobObject(job, pi.hProcess);
        // Resumed even without a job, or the child would stay suspended for good.
        ResumeThread(pi.hThread);
    }
    return Process(std::move(impl));
}

// Gives -1 for a moved-from object; the other methods need a live impl_.
long Process::id() const { return impl_ ? static_cast<long>(impl_->pid) : -1; }

namespace {
util::Result<std::size_t> read_handle(HANDLE h, char* buffer, std::size_t size) {
    if (!h) return util::Err{"flusso non collegato"};
    DWORD n = 0;
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(h, buffer, ask, &n, nullptr)) {
        DWORD e = GetLastError();
        // A closed far end is the normal end of the stream and reads as 0 bytes, not as an error.
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return std::size_t{0};
        return util::Err{win_error_text(e)};
    }
    return static_cast<std::size_t>(n);
}
}  // namespace

util::Result<std::size_t> Process::read_stdout(char* buffer, std::size_t size) {
    return read_handle(impl_->out.get(), buffer, size);
}

util::Result<std::size_t> Process::read_stderr(char* buffer, std::size_t size) {
    return read_handle(impl_->err.get(), buffer, size);
}

util::Status Process::write_stdin(std::string_view data) {
    HANDLE h = impl_->in.get();
    if (!h) return util::Err{"flusso non collegato"};
    // WriteFile may take less than asked, so the loop advances by what went out; 2.5 GiB needs at
    // least three rounds. It blocks while the pipe is full, until the child reads.
    while (!data.empty()) {
        DWORD n = 0;
        DWORD ask = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!WriteFile(h, data.data(), ask, &n, nullptr)) return util::Err{win_error_text()};
        data.remove_prefix(n);
    }
    return util::ok_status();
}

// Closing our write end is what shows the child the end of its input; later writes return an
// error.
void Process::close_stdin() { impl_->in.reset(); }

void Process::kill() {
    std::lock_guard lock(impl_->mutex);
    if (WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(impl_->process.get(), 1);
}

void Process::interrupt() { kill(); }

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
    // INFINITE is the largest DWORD, so limits are cut to one below it: a huge limit stays finite,
    // and -5 ms becomes 0, a plain check.
    auto ms = std::clamp<long long>(limit.count(), 0, INFINITE - 1);
    if (WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(impl_->process.get(), &code);
    // Codes above INT_MAX come out negative: 0xC0000005 gives -1073741819.
    return static_cast<int>(code);
}

int Process::wait() {
    WaitForSingleObject(impl_->process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(impl_->process.get(), &code);
    return static_cast<int>(code);
}

// Asks the handle, not the exit code, since a child may itself return 259, the value of
// STILL_ACTIVE.
bool Process::running() { return WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT; }

unsigned available_processors() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    // The mask covers one processor group and is 0 when the process has threads in several; the
    // count over all groups is used then.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        unsigned n = 0;
        // Each round clears the lowest set bit: binary 1011 goes to 1010, 1000, 0, so three
        // processors are counted.
        for (; process_mask; process_mask &= process_mask - 1) ++n;
        return n;
    }
    return static_cast<unsigned>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

}  // namespace kyb_wom::platform

namespace kyb_wom::platform {
std::uint32_t own_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }
}  // namespace kyb_wom::platform
