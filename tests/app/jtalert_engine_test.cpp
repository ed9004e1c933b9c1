// The JTAlert check of the engine: the companion and the settings file follow the UDP settings, a failed
// start waits a minute, the notice and the forwarding pause follow a running JTAlert.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "app/engine_support.hpp"
#include "platform/process_list.hpp"
#include "support/fake_program.hpp"
#include "support/udp_listener.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;

struct JtalertEngine : EngineTest {
    std::filesystem::path program;
    void SetUp() override {
        EngineTest::SetUp();
        // A stand-in for the station's executable: its copies only wait. They are named wsjtx, so the copy
        // finds its script as wsjtx.fake in the copies' folder.
        program = testing::fake_program(home.root() / "bin" / "kyb-wom", "sleep 30");
        std::filesystem::create_directories(home.base() / "jtalert");
        std::ofstream(home.base() / "jtalert" / "wsjtx.fake") << "sleep 30\n";
        jtalert::set_copy_source(program);
        ::setenv("LOCALAPPDATA", (home.root() / "Local").c_str(), 1);
        app->companion_failed_at.reset();  // the start at creation had no program to copy
    }
    void TearDown() override {
        app.reset();
        jtalert::set_copy_source(std::filesystem::path());
        ::unsetenv("LOCALAPPDATA");
        EngineTest::TearDown();
    }
    // A process named as JTAlert's executable, for as long as the returned handle lives.
    platform::Process jtalert_stand_in() {
        platform::ProcessSpec launch;
        launch.program = testing::fake_program(home.root() / "JTAlert" / "JTAlertV2.exe", "sleep 30");
        auto p = platform::Process::start(launch);
        EXPECT_TRUE(p) << p.error();
        std::this_thread::sleep_for(100ms);
        return std::move(*p);
    }
};

TEST_F(JtalertEngine, CompanionAndSettingsFileFollowTheUdpSettings) {
    app->jtalert_check(true);
    ASSERT_TRUE(app->companion.has_value()) << app->jtalert_status;
    EXPECT_TRUE(app->companion->alive());
    EXPECT_EQ(app->jtalert_status, "JTAlert può trovare KYB-WOM come configurazione WSJT-X \"KYB-WOM\"");
    const auto ini = home.root() / "Local" / "WSJT-X - KYB-WOM" / "WSJT-X - KYB-WOM.ini";
    EXPECT_NE(testing::read_text(ini).find("UDPServerPort=2237\n"), std::string::npos);
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(home.base() / "jtalert" / "wsjtx.exe"));
#else
    EXPECT_TRUE(std::filesystem::exists(home.base() / "jtalert" / "wsjtx"));
#endif

    // A change shows in the file within 5 s of checks.
    app->my_call = "q9xyz";
    frames_until(clock.now() + 5.5, 0.5);
    EXPECT_NE(testing::read_text(ini).find("MyCall=Q9XYZ\n"), std::string::npos);

    ::unsetenv("LOCALAPPDATA");
    app->jtalert_check(true);
    EXPECT_EQ(app->jtalert_status, "File di configurazione per JTAlert non scritto: LOCALAPPDATA non trovata");

    // The link switched off: no companion, no status.
    const long pid = app->companion->pid();
    app->udp_config.enabled = false;
    app->udp_apply();
    EXPECT_FALSE(app->companion);
    EXPECT_TRUE(app->jtalert_status.empty());
    EXPECT_TRUE(platform::wait_process_end(static_cast<std::uint32_t>(pid), 2s));
}

TEST_F(JtalertEngine, AFailedCompanionStartIsRetriedAtMostOnceAMinute) {
    jtalert::set_copy_source(std::filesystem::path());
    app->companion.reset();
    app->companion_failed_at.reset();
    app->jtalert_check(true);
    EXPECT_FALSE(app->companion);
    const std::string failed = app->jtalert_status;
    EXPECT_FALSE(failed.empty());
    jtalert::set_copy_source(program);
    clock.advance(30);
    app->jtalert_check(true);
    EXPECT_FALSE(app->companion);  // not tried again yet
    EXPECT_EQ(app->jtalert_status, failed);
    clock.advance(31);
    app->jtalert_check(true);
    EXPECT_TRUE(app->companion);
}

TEST_F(JtalertEngine, ARunningJtalertPausesForwardingAndIsNoticedOnceWhenItCannotBeServed) {
    testing::UdpListener logger;
    app->fwd_enabled = true;
    app->fwd_port = logger.port();
    auto jt = jtalert_stand_in();
    EXPECT_TRUE(app->jtalert_open(true));

    LogEntry e;
    e.call = "QX7TR";
    e.band = "20 m";
    e.time_off = clock.now();
    app->commit_log(e);
    EXPECT_TRUE(logger.drain_raw().empty());  // JTAlert logs it from the UDP announcement
    app->fwd_skip_jtalert = false;
    app->commit_log(e);
    EXPECT_EQ(logger.drain_raw().size(), 1u);

    app->current_toast.reset();
    app->udp_config.enabled = false;
    app->udp_apply();
    frames_until(clock.now() + 0.2);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text,
              "JTAlert è aperto ma in KYB-WOM il server UDP è spento: attivalo in Impostazioni › Rete UDP e riavvia "
              "KYB-WOM");
    app->current_toast.reset();
    frames_until(clock.now() + 6.0, 0.5);
    EXPECT_FALSE(app->current_toast);  // once per run

    EXPECT_TRUE(app->jtalert_open(true));
    jt.kill();
    jt.wait();
    EXPECT_TRUE(app->jtalert_open(false));  // the answer is kept for 5 s
    clock.advance(5.1);
    EXPECT_FALSE(app->jtalert_open(false));
}

TEST(JtalertScreenshot, NeverSeenAndNoCompanion) {
    testing::TempHome home;
    testing::Headless gui;
    auto app = KybApp::create(std::filesystem::path(home.root() / "shot.png"), [](int) {});
    EXPECT_FALSE(app->jtalert_open(true));
    app->jtalert_check(true);
    EXPECT_FALSE(app->companion);
}

}  // namespace
}  // namespace kyb_wom::app
