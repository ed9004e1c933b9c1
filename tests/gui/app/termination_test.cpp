// The real program under Xvfb ends on SIGTERM the way it ends when its window is closed: exit code 0, the
// settings written at exit, the radio unkeyed, the companion told goodbye, the process gone well within the
// exit's bound.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "peers/cat/rigctld_support.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "support/udp_daemon.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;

struct Termination : ::testing::Test {
    testing::TempHome home;
    std::optional<platform::Process> program;
    fs::path ini() const { return home.base() / "settings.ini"; }

    // The program on `settings` (without the JTAlert integration: with it the program hands over to its copy
    // and this process ends). Once the window runs, whatever settings file the start wrote is removed: with
    // nothing changed, only the exit's save can write it again.
    void start(const std::string& settings, std::vector<std::pair<std::string, std::string>> env = {}) {
        fs::create_directories(home.base());
        std::ofstream(ini()) << "udp_jtalert=false\nsettings_ver=2\n" << settings;
        platform::ProcessSpec spec;
        spec.program = fs::path(KYB_BINARY_DIR) / "kyb-wom";
        spec.env = {{"HOME", home.root().string()}};
        spec.env.insert(spec.env.end(), env.begin(), env.end());
        spec.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(spec);
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        std::this_thread::sleep_for(std::chrono::seconds(4));
        ASSERT_TRUE(program->running());
        fs::remove(ini());
    }
    void sigterm_and_expect_a_clean_end(const char* what) {
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(static_cast<pid_t>(program->id()), SIGTERM), 0);
        const std::optional<int> code = program->wait_for(std::chrono::seconds(10));
        const auto took = std::chrono::steady_clock::now() - sent;
        ASSERT_TRUE(code.has_value()) << "still running 10 s after SIGTERM";
        EXPECT_EQ(*code, 0);
        EXPECT_TRUE(fs::exists(ini()));
        std::printf("exit after SIGTERM, %s: %lld ms\n", what,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
};

TEST_F(Termination, SigtermRunsTheNormalExit) {
    start("", {{"KYB_DEMO_BAND", "1"}});
    sigterm_and_expect_a_clean_end("demo band");
}

// Set to hamlib's dummy radio and to udp_daemon; the radio keyed from outside by hamlib's own client.
TEST_F(Termination, SigtermUnkeysTheRadioAndSaysGoodbyeToTheCompanion) {
    testing::DummyRig rig;
    testing::UdpDaemon daemon;
    ASSERT_TRUE(daemon.started());
    ASSERT_EQ(rig.ask("F 14074000"), "RPRT 0");
    start("cat_enabled=true\ncat_backend=hamlib_net\ncat_port=" + std::to_string(rig.port()) +
          "\ncat_ptt_method=cat\nudp_enabled=true\nudp_host=127.0.0.1\nudp_port=" + std::to_string(daemon.port()) +
          "\n");
    ASSERT_TRUE(daemon.wait_for("Discovered WSJT-X instance: KYB-WOM")) << daemon.transcript();
    ASSERT_EQ(rig.ask("T 1"), "RPRT 0");
    ASSERT_EQ(rig.ask("t"), "1");

    sigterm_and_expect_a_clean_end("radio and UDP link up");
    EXPECT_EQ(rig.ask("t"), "0");
    EXPECT_TRUE(daemon.wait_for("Removed WSJT-X instance: KYB-WOM")) << daemon.transcript();
}

}  // namespace
}  // namespace kyb_wom
