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

// The worker's view of the flag for its blocking steps. A stop request cuts an abortable wait short (a
// connection attempt that nothing depends on); any other wait, and every wait of the stop sequence, runs on
// to its own limit or to the end of the stop budget, whichever comes first, so that the commands queued before
// the stop and the last messages to the radio still go out.
class Waiter {
public:
    static constexpr auto SLICE = std::chrono::milliseconds(50);
    static constexpr auto STOP_BUDGET = std::chrono::milliseconds(1400);

    explicit Waiter(std::shared_ptr<StopFlag> flag, bool abortable = true)
        : flag_(std::move(flag)), abortable_(abortable) {}

    void begin_stop() {
        if (!stop_deadline_) stop_deadline_ = Clock::now() + STOP_BUDGET;
    }
    bool stopping() const { return stop_deadline_.has_value(); }
    void set_abortable(bool abortable) { abortable_ = abortable; }
    // A stop was requested and the current wait gives up for it.
    bool interrupted() const { return !stop_deadline_ && abortable_ && flag_->requested(); }
    // How long the next slice of a wait until `deadline` may last; nothing when the wait must end now.
    std::optional<std::chrono::milliseconds> slice(Clock::time_point deadline);
    // Within the stop sequence: sleeps `d` when that much of the stop budget is left; false when it is not.
    bool rest(Clock::duration d);
    // Sleeps `d` unless a stop is requested; false when one is.
    bool pause(Clock::duration d) { return !flag_->sleep_for(d); }

    StopFlag& flag() { return *flag_; }

private:
    std::shared_ptr<StopFlag> flag_;
    bool abortable_;
    std::optional<Clock::time_point> stop_deadline_;
};

}  // namespace kyb_wom::cat
