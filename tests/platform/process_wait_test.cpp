// Waiting for a process of the system to end, as the JTAlert companion stub does.
#include "platform/process_wait.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/process.hpp"

namespace kyb_wom::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The clock starts only once start() has returned, so part of the child's 0.4 s sleep may already
// be over. The lower bound of 300 ms allows for that, and the 10 s bound catches a wait that
// misses the end.
TEST(ProcessWait, ReturnsWhenTheProcessEnds) {
    ProcessSpec spec;
    spec.program = "sleep";
    spec.args = {"0.4"};
    spec.stdout_mode = Stream::Null;
    auto child = Process::start(spec);
    ASSERT_TRUE(child.ok()) << child.error();
    const auto start = Clock::now();
    wait_for_process_exit(static_cast<std::uint32_t>(child->id()));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(ProcessWait, ReturnsAtOnceForAProcessThatCannotBeOpened) {
    // 4'000'000'000 is above the largest signed 32-bit pid, 2'147'483'647, and would turn negative
    // if narrowed.
    for (std::uint32_t pid : {0u, 4'000'000'000u, 4'194'300u}) {
        const auto start = Clock::now();
        wait_for_process_exit(pid);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << pid;
    }
}

}  // namespace
}  // namespace kyb_wom::platform
