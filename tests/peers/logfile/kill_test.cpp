// A process killed with SIGKILL at any moment while it saves the station log leaves the old whole file or the
// new whole file, never a part of one.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "kill_logs.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace kyb_wom::logbook {
namespace {

using testing::read_text;

TEST(LogFileKill, KilledMidWriteLeavesAWholeFile) {
    ASSERT_TRUE(std::filesystem::exists(LOG_WRITER_PEER)) << "missing program: " << LOG_WRITER_PEER;
    testing::ScratchDir dir("kyb-log-kill");
    const auto file = dir / "kyb-wom-log.adi";
    const auto logs = testing::kill_logs();
    const std::array<std::string, 2> texts = {log_text(logs[0], testing::KILL_STATION),
                                              log_text(logs[1], testing::KILL_STATION)};
    ASSERT_TRUE(write_log(file, logs[0], testing::KILL_STATION));

    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> delay_ms(0, 150);
    std::array<int, 2> seen{};
    for (int round = 0; round < 30; ++round) {
        const std::string path = file.string();
        char* argv[] = {const_cast<char*>(LOG_WRITER_PEER), const_cast<char*>(path.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, LOG_WRITER_PEER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the peer ended by itself: " << status;

        const std::string now = read_text(file);
        const bool whole = now == texts[0] || now == texts[1];
        ASSERT_TRUE(whole) << "round " << round << ": " << now.size() << " bytes, neither log";
        ++seen[now == texts[1] ? 1 : 0];
    }
    // The kills must have come at different points of the loop, or the test proves little.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

}  // namespace
}  // namespace kyb_wom::logbook
