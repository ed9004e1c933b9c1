// File dialogs on Linux: zenity as a child process, waited for on a thread of its own.

#include <mutex>
#include <thread>

#include "platform/datadir.hpp"
#include "platform/file_dialog.hpp"
#include "platform/process.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::platform {

// Shared between a FileDialog and its worker thread. The mutex guards process, answer and closed;
// worker is touched only by the owning side. The worker holds a plain pointer to this state, so it
// must be joined before the state is freed.
struct FileDialog::State {
    std::mutex mutex;
    std::optional<Process> process;  // set while zenity runs, so that dropping the dialog can end it
    std::optional<DialogAnswer> answer;
    bool closed = false;
    std::thread worker;
};

namespace {

void drain(Process& p, bool from_stderr, std::string& into) {
    char buf[4096];
    while (true) {
        auto n = from_stderr ? p.read_stderr(buf, sizeof buf) : p.read_stdout(buf, sizeof buf);
        // End of stream and a read error both end the loop; the text gathered so far is kept.
        if (!n || *n == 0) return;
        into.append(buf, *n);
    }
}

DialogAnswer run_zenity(FileDialog::State& s, const DialogRequest& request) {
    const std::filesystem::path folder = request.folder.empty() ? documents_folder() : request.folder;
    ProcessSpec launch = zenity_launch(zenity_args(request, folder));
    launch.stdout_mode = Stream::Pipe;
    launch.stderr_mode = Stream::Pipe;
    Process* p = nullptr;
    {
        std::lock_guard lock(s.mutex);
        // Checking closed and storing the child happen under one lock. The destructor therefore
        // either comes first, and nothing is started, or finds process set and kills it; otherwise
        // its join could wait on a dialog nobody ended.
        if (s.closed) return std::optional<std::filesystem::path>{};
        auto started = Process::start(launch);
        if (!started) return util::Err{"impossibile avviare zenity: " + started.error()};
        s.process.emplace(std::move(*started));
        // Usable after the lock is released, since process is not reset while the worker runs. The
        // long reads and the wait then leave the mutex free for poll and the destructor.
        p = &*s.process;
    }
    std::string out, err;
    // Both pipes are emptied at the same time: a child blocked on a full stderr pipe would never
    // end its stdout, and the read below would hang.
    std::thread err_reader([&] { drain(*p, true, err); });
    drain(*p, false, out);
    err_reader.join();
    const int code = p->wait();
    // A dialog ended by the program (its window dropped) is no answer of the user.
    std::optional<int> exit_code = code;
    {
        std::lock_guard lock(s.mutex);
        if (s.closed) exit_code.reset();
    }
    return zenity_answer(exit_code, out, err);
}

}  // namespace

FileDialog::FileDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}
FileDialog::FileDialog(FileDialog&&) noexcept = default;
FileDialog& FileDialog::operator=(FileDialog&& other) noexcept {
    if (this != &other) {
        // Takes the old state and destroys it at the end of this block, which kills the replaced
        // dialog and joins its worker. A defaulted move would destroy a joinable std::thread and
        // so terminate the program.
        FileDialog dropped(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

FileDialog::~FileDialog() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        if (state_->process) state_->process->kill();
    }
    // Joined with the mutex released, because the worker needs it to store its answer before it
    // can finish.
    if (state_->worker.joinable()) state_->worker.join();
}

util::Result<FileDialog> FileDialog::open(const DialogRequest& request) {
    auto state = std::make_shared<State>();
    try {
        // The request is copied, as the caller's may be gone before the thread reads it.
        state->worker = std::thread([s = state.get(), request] {
            DialogAnswer a = run_zenity(*s, request);
            std::lock_guard lock(s->mutex);
            s->answer = std::move(a);
        });
    } catch (const std::system_error& e) {
        return util::Err{e.what()};
    }
    return FileDialog(std::move(state));
}

std::optional<DialogAnswer> FileDialog::poll() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->answer, std::nullopt);
}

std::filesystem::path documents_folder() {
    ProcessSpec launch;
    launch.program = "xdg-user-dir";
    launch.args = {"DOCUMENTS"};
    // A missing tool, a failing exit code or a folder that does not exist all lead on to HOME.
    if (auto run = run_capture(launch, std::chrono::seconds(3)); run && run->exit_code == 0) {
        std::filesystem::path docs(util::trim(run->out));
        std::error_code ec;
        if (!docs.empty() && std::filesystem::is_directory(docs, ec)) return docs;
    }
    if (auto home = env_path("HOME")) {
        std::error_code ec;
        if (std::filesystem::is_directory(*home, ec)) return *home;
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : cwd;
}

}  // namespace kyb_wom::platform
