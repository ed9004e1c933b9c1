/*
 * Carries a stop request to a worker and its end back, and cuts the worker's waits into slices.
 * Both flags share one mutex and one condition variable, so each wait rechecks its own flag on
 * waking. Waiter turns a seen request into either an immediate end or a stop deadline.
 */
#include "cat/stop.hpp"

#include <algorithm>
#include <thread>

namespace kyb_wom::cat {

void StopFlag::request() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

bool StopFlag::requested() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

bool StopFlag::sleep_for(Clock::duration d) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, d, [&] { return stop_; });
}

void StopFlag::mark_done() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

bool StopFlag::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool StopFlag::wait_done(Clock::duration d) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, d, [&] { return done_; });
}

std::optional<std::chrono::milliseconds> Waiter::slice(Clock::time_point deadline) {
    if (!stop_deadline_ && flag_->requested()) {
        // The stop deadline stays unset here, which is what lets interrupted() tell this end from
        // a time-out.
        if (abortable_) return std::nullopt;
        begin_stop();
    }
    const auto end = stop_deadline_ && *stop_deadline_ < deadline ? *stop_deadline_ : deadline;
    const auto now = Clock::now();
    if (now >= end) return std::nullopt;
    // Rounding up keeps 0.4 ms from becoming a 0 ms slice and a busy loop; 120 ms left gives 50.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    return std::min<std::chrono::milliseconds>(left, SLICE);
}

bool Waiter::rest(Clock::duration d) {
    if (!stop_deadline_ || Clock::now() + d > *stop_deadline_) return false;
    std::this_thread::sleep_for(d);
    return true;
}

}  // namespace kyb_wom::cat
