// The real program under Xvfb ends on SIGTERM the way it ends when its window is closed: exit code 0, the
// settings written at exit, the radio unkeyed, the companion told goodbye, the process gone well within the
// exit's bound; and when the exit cannot save, the QSOs are kept elsewhere and the operator is told.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "peers/cat/rigctld_support.hpp"
#include "platform/process.hpp"
#include "support/fake_zenity.hpp"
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
    // nothing changed, only the exit's save can write it again. `through`: a command that starts the program
    // (given as its last argument).
    void start(const std::string& settings, std::vector<std::pair<std::string, std::string>> env = {},
               std::vector<std::string> through = {}) {
        fs::create_directories(home.base());
        std::ofstream(ini()) << "udp_jtalert=false\nsettings_ver=2\n" << settings;
        platform::ProcessSpec launch;
        launch.program = fs::path(KYB_BINARY_DIR) / "kyb-wom";
        if (!through.empty()) {
            through.push_back(launch.program.string());
            launch.program = through.front();
            launch.args.assign(through.begin() + 1, through.end());
        }
        launch.env = {{"HOME", home.root().string()}};
        launch.env.insert(launch.env.end(), env.begin(), env.end());
        launch.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(launch);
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

// A read-only data folder (a private read-only mount, which stops root too) and the QSO of the confirm window
// waiting at SIGTERM: the exit commits it, cannot save it, writes it to the temporary folder, says so in a
// message box and ends with code 1.
TEST_F(Termination, AQsoThatCannotBeSavedAtExitIsKeptAndTold) {
    testing::FakeZenity zenity("exit 0");
    start("", {{"KYB_SHOW_LOG", "1"}},
          {"unshare", "-m", "--propagation", "private", "sh", "-c",
           "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\"", "sh", home.base().string()});

    ASSERT_EQ(::kill(static_cast<pid_t>(program->id()), SIGTERM), 0);
    const std::optional<int> code = program->wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(code.has_value()) << "still running 20 s after SIGTERM";
    EXPECT_EQ(*code, 1);
    const fs::path kept = home.root() / "tmp" / "kyb-wom-log-recovered.adi";
    EXPECT_NE(testing::read_text(kept).find("<CALL:6>QF2RTW "), std::string::npos);
    EXPECT_FALSE(fs::exists(home.base() / "kyb-wom-log.adi"));
    std::string told;  // the box's text runs over several lines of the record
    for (const std::string& line : zenity.args()) told += line + "\n";
    EXPECT_NE(told.find("1 QSO"), std::string::npos) << told;
    EXPECT_NE(told.find(kept.string()), std::string::npos) << told;
    EXPECT_NE(told.find("impostazioni non salvate"), std::string::npos) << told;
}

}  // namespace
}  // namespace kyb_wom
