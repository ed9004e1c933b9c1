#pragma once
// The system clock as the program reads it, replaceable by tests so that time-driven code can be stepped.

#include <functional>
#include <memory>

namespace kyb_wom::platform {

// Seconds since 1970-01-01 00:00 UTC with the clock's sub-second part; 0 when the clock lies before 1970.
double system_time();

// Tests only: from now on system_time() returns what `clock` returns (on any thread), until reset.
void set_clock_for_tests(std::function<double()> clock);
// Back to the system clock.
void reset_clock_for_tests();

// Tests only: a clock standing at a given time that moves only when told to; the system clock comes back
// when it goes out of scope.
class ScopedTestClock {
public:
    explicit ScopedTestClock(double start);
    ~ScopedTestClock();
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;

    void set(double seconds);
    void advance(double seconds);
    double now() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kyb_wom::platform
