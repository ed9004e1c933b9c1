/*
 * Starts, replaces and stops the thread that runs one radio worker. The handle and its thread
 * share a status block, a stop flag and a command channel; a process-wide record holds the newest
 * flag, so a new thread can first wait for the one before it. Ownership is shared, so a thread
 * that outlasts its handle still has valid data.
 */
#include "cat/handle.hpp"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

#include "cat/keyed.hpp"

namespace kyb_wom::cat {

namespace {

// The flag of the newest worker: the next one waits for it to finish. Never destroyed, since a worker
// that outlived its handle may still finish during the program's exit.
struct Succession {
    std::mutex mutex;
    std::shared_ptr<StopFlag> last;
    std::atomic<bool> keyed{false};
};
Succession& succession() {
    static auto* s = new Succession;
    return *s;
}

}  // namespace

std::atomic<bool>& keyed_carry() { return succession().keyed; }

Cat Cat::start(CatConfig config, WorkerEnv env) {
    Cat cat;
    auto [tx, rx] = util::channel<CatCmd>();
    cat.cmd_tx_ = std::move(tx);
    cat.status_ = std::make_shared<SharedStatus>();
    cat.status_->status.message = "Collegamento in corso…";
    cat.flag_ = std::make_shared<StopFlag>();
    std::shared_ptr<StopFlag> previous;
    {
        // Reading the old flag and storing the new one is one step under the lock, so two starts
        // cannot pick the same predecessor.
        std::lock_guard lock(succession().mutex);
        previous = std::exchange(succession().last, cat.flag_);
    }
    auto body = [config = std::move(config), rx = std::move(rx), status = cat.status_, flag = cat.flag_,
                 env = std::move(env), previous]() mutable {
        // Waits in slices so that a stop requested meanwhile is noticed; the worker then never
        // runs and the status says disconnected.
        while (previous && !previous->wait_done(Waiter::SLICE)) {
            if (flag->requested()) {
                std::lock_guard lock(status->mutex);
                status->status = CatStatus{{}, {}, "Radio scollegata", {}, false, false, false, 0, false};
                flag->mark_done();
                return;
            }
        }
        previous.reset();
        worker(std::move(config), std::move(rx), status, flag, std::move(env));
        flag->mark_done();
    };
    try {
        cat.thread_ = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        std::lock_guard lock(cat.status_->mutex);
        cat.status_->status.error = true;
        cat.status_->status.message = fmt::format("Impossibile avviare il controllo radio: {}", e.what());
        // No thread will mark this flag, so it is done here; otherwise stop would wait out its
        // limit.
        cat.flag_->mark_done();
    }
    return cat;
}

Cat& Cat::operator=(Cat&& other) noexcept {
    if (this != &other) {
        // The old thread must be joined or detached first, because assigning over a joinable
        // std::thread terminates the program.
        stop(EXIT_WAIT);
        cmd_tx_ = std::move(other.cmd_tx_);
        status_ = std::move(other.status_);
        flag_ = std::move(other.flag_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Cat::~Cat() { stop(EXIT_WAIT); }

CatStatus Cat::snapshot() const {
    if (!status_) return {};
    std::lock_guard lock(status_->mutex);
    return status_->status;
}

void Cat::send(CatCmd cmd) const { cmd_tx_.send(std::move(cmd)); }

bool Cat::stop(Clock::duration limit) {
    if (!flag_) return true;
    // Stop is queued behind the pending commands before the sender is dropped and the flag raised.
    cmd_tx_.send(cmd::Stop{});
    cmd_tx_.reset();
    flag_->request();
    const bool ended = flag_->wait_done(limit);
    if (thread_.joinable()) {
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }
    // Without a flag, a later stop, such as the destructor's, returns at once.
    flag_.reset();
    return ended;
}

}  // namespace kyb_wom::cat
