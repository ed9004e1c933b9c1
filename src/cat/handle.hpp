#pragma once
// The handle of one radio worker, owned by the GUI thread.

#include <chrono>
#include <memory>
#include <thread>

#include "cat/types.hpp"
#include "cat/worker.hpp"
#include "util/channel.hpp"

namespace kyb_wom::cat {

// How long the GUI thread waits for a worker to stop: at a reconnection, and at exit.
inline constexpr auto SWITCH_WAIT = std::chrono::milliseconds(100);
inline constexpr auto EXIT_WAIT = std::chrono::milliseconds(2500);

class Cat {
public:
    // Starts a worker on a copy of the settings. It begins its work only once the previous worker has
    // finished stopping, so two workers never talk to the radio at once.
    static Cat start(CatConfig config, WorkerEnv env = {});

    Cat(Cat&&) noexcept = default;
    Cat& operator=(Cat&&) noexcept;
    Cat(const Cat&) = delete;
    Cat& operator=(const Cat&) = delete;
    // Stops the worker, waiting at most EXIT_WAIT.
    ~Cat();

    // A copy of the shared status; an empty status when a writer broke it.
    CatStatus snapshot() const;
    // Queues one command; dropped when the worker has ended.
    void send(CatCmd cmd) const;
    // Asks the worker to stop after the commands queued so far and waits at most `limit` for it; a worker still
    // busy then finishes its stop by itself. True when it had ended within the limit.
    bool stop(Clock::duration limit);

private:
    Cat() = default;
    util::Sender<CatCmd> cmd_tx_;
    std::shared_ptr<SharedStatus> status_;
    std::shared_ptr<StopFlag> flag_;
    std::thread thread_;
};

}  // namespace kyb_wom::cat
