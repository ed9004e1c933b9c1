/*
 * Supplies the time as seconds in a double, either from the system clock or from a hook that tests
 * install. Readers check an atomic flag first and take the mutex only when it is set.
 * ScopedTestClock builds on the same hook, which is one per process, so its destructor removes
 * whichever hook is installed at that moment.
 */
#include "platform/clock.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace kyb_wom::platform {

namespace {

using Hook = std::shared_ptr<const std::function<double()>>;

// The hook is read on every call; the flag keeps the lock off the normal path.
std::atomic<bool> hooked{false};
std::mutex hook_mutex;
Hook hook;

double read_system_clock() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    if (ns < 0) return 0.0;
    // Whole seconds and remainder are converted apart, because a present-day nanosecond count
    // exceeds the 53 bits a double holds exactly.
    return static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
}

}  // namespace

double system_time() {
    if (hooked.load(std::memory_order_acquire)) {
        Hook current;
        {
            std::lock_guard lock(hook_mutex);
            // Copied under the lock but called outside it, so the hook may itself replace the
            // clock without a deadlock, and it stays alive if another thread resets it meanwhile.
            current = hook;
        }
        if (current && *current) return (*current)();
    }
    return read_system_clock();
}

void set_clock_for_tests(std::function<double()> clock) {
    std::lock_guard lock(hook_mutex);
    hook = clock ? std::make_shared<const std::function<double()>>(std::move(clock)) : nullptr;
    hooked.store(hook != nullptr, std::memory_order_release);
}

void reset_clock_for_tests() { set_clock_for_tests(nullptr); }

struct ScopedTestClock::State {
    std::atomic<double> now;
};

ScopedTestClock::ScopedTestClock(double start) : state_(std::make_shared<State>()) {
    state_->now.store(start);
    // The lambda shares ownership of the state, so a call still running on another thread stays
    // valid after the ScopedTestClock is gone.
    set_clock_for_tests([state = state_] { return state->now.load(); });
}

ScopedTestClock::~ScopedTestClock() { reset_clock_for_tests(); }

void ScopedTestClock::set(double seconds) { state_->now.store(seconds); }

void ScopedTestClock::advance(double seconds) {
    double old = state_->now.load();
    // A failed exchange reloads old, so concurrent advances add up and none is lost.
    while (!state_->now.compare_exchange_weak(old, old + seconds)) {
    }
}

double ScopedTestClock::now() const { return state_->now.load(); }

}  // namespace kyb_wom::platform
