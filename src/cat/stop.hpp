#pragma once
// Stopping a worker without waiting on it: every blocking step of the worker waits in short slices and asks
// the shared flag between them, so a stop request is seen within one slice.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace kyb_wom::cat {

using Clock = std::chrono::steady_clock;

// Shared by a handle and its worker: the stop request one way, the end of the worker the other.
class StopFlag {
public:
    void request();
    bool requested() const;
    // Sleeps at most `d`; true when a stop was requested before or during the sleep.
    bool sleep_for(Clock::duration d);

    void mark_done();
    bool done() const;
    // Waits at most `d` for the worker to end; true when it has.
    bool wait_done(Clock::duration d);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool done_ = false;
};

// The worker's view of the flag for its blocking steps. Until the stop sequence begins, a stop request cuts
// every wait short; during the stop sequence the waits run to their own limit or the sequence's end,
// whichever comes first, so that the last messages to the radio can still go out.
class Waiter {
public:
    static constexpr auto SLICE = std::chrono::milliseconds(50);

    explicit Waiter(std::shared_ptr<StopFlag> flag) : flag_(std::move(flag)) {}

    void begin_stop(Clock::duration budget) { stop_deadline_ = Clock::now() + budget; }
    bool stopping() const { return stop_deadline_.has_value(); }
    // A stop was requested and the stop sequence has not begun: blocking steps give up.
    bool interrupted() const { return !stop_deadline_ && flag_->requested(); }
    // The later of the two limits that no wait may pass.
    Clock::time_point limit(Clock::time_point deadline) const {
        return stop_deadline_ && *stop_deadline_ < deadline ? *stop_deadline_ : deadline;
    }
    // How long the next slice of a wait until `deadline` may last; nothing when the wait must end now.
    std::optional<std::chrono::milliseconds> slice(Clock::time_point deadline) const;
    // Sleeps `d` unless interrupted; false when interrupted.
    bool pause(Clock::duration d);

    StopFlag& flag() { return *flag_; }

private:
    std::shared_ptr<StopFlag> flag_;
    std::optional<Clock::time_point> stop_deadline_;
};

}  // namespace kyb_wom::cat
