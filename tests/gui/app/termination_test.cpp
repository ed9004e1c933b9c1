// The real program under Xvfb ends on SIGTERM the way it ends when its window is closed: exit code 0, the
// settings written at exit, the process gone well within the exit's bound.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;

TEST(Termination, SigtermRunsTheNormalExit) {
    testing::TempHome home;
    // Without the JTAlert integration: with it the program hands over to its copy and this process ends.
    fs::create_directories(home.base());
    std::ofstream(home.base() / "settings.ini") << "udp_jtalert=false\nsettings_ver=2\n";
    platform::ProcessSpec spec;
    spec.program = fs::path(KYB_BINARY_DIR) / "kyb-wom";
    spec.env = {{"HOME", home.root().string()}, {"KYB_DEMO_BAND", "1"}};
    spec.stdout_mode = platform::Stream::Null;
    auto program = platform::Process::start(spec);
    ASSERT_TRUE(program) << program.error();

    // Once the window runs, whatever settings file the start wrote is removed: with nothing changed, only the
    // exit's save can write it again.
    const fs::path ini = home.base() / "settings.ini";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(program->running());
    fs::remove(ini);

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(static_cast<pid_t>(program->id()), SIGTERM), 0);
    const std::optional<int> code = program->wait_for(std::chrono::seconds(10));
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(code.has_value()) << "still running 10 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(fs::exists(ini));
    std::printf("exit after SIGTERM: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace kyb_wom
