// The station's files when things go wrong: a close while the log cannot be written (read-only folder, full
// disk), a message box at the exit's time limit, a second termination request during the exit, settings that
// cannot be read, and kills during settings writes. The folder cases run in a child process with a private
// view of the mounts, so that root meets a read-only folder and a full disk as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/kyb_app.hpp"
#include "app/ui/palette.hpp"
#include "logbook/logbook.hpp"
#include "platform/clock.hpp"
#include "platform/termination.hpp"
#include "settings/store.hpp"
#include "support/headless.hpp"
#include "support/private_mounts.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;
constexpr double START = 1'800'000'007.5;

// In a death test's child gtest's own checks are not seen: a failed check is told on stderr and the child
// ends with code 2.
#define CHILD_CHECK(cond)                                                          \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "check failed (line %d): %s\n", __LINE__, #cond); \
            std::_Exit(2);                                                         \
        }                                                                          \
    } while (0)

LogEntry qso(const std::string& call, double end) {
    LogEntry e;
    e.call = call;
    e.band = "20 m";
    e.mode = "FT8";
    e.time_on = end - 60;
    e.time_off = end;
    return e;
}

struct ExitFiles : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{START};
    testing::Headless gui;
    fs::path log_file() const { return home.base() / "kyb-wom-log.adi"; }
    fs::path ini() const { return home.base() / "settings.ini"; }
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    void TearDown() override { LIGHT = false; }

    // A station with a log of `qsos` entries on disk, closed in a child process after `prepare` (run first,
    // with the mounts private) has changed its folder: one QSO logged during the run and one waiting in the
    // confirm window. The child checks what the operator is told and where the two QSOs went.
    void close_while_the_log_cannot_be_written(std::size_t qsos, const std::function<bool()>& prepare,
                                               const fs::path& recovered, bool settings_saved) {
        std::vector<LogEntry> old;
        for (std::size_t i = 0; i < qsos; ++i) old.push_back(qso("QA" + std::to_string(i) + "AA", START - 9000 + i));
        const std::string old_text = logbook::log_text(old, {"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""});
        testing::write_text(log_file(), old_text);
        EXPECT_EXIT(
            {
                CHILD_CHECK(testing::private_mounts());
                CHILD_CHECK(prepare());
                if (!fs::exists(log_file())) testing::write_text(log_file(), old_text);  // on the new disk
                auto app = KybApp::create(std::nullopt, [](int) {});
                std::vector<std::string> told;
                std::optional<int> code;
                app->exit_notice = [&](const std::string& text) { told.push_back(text); };
                app->exit_with = [&](int c) { code = c; };
                CHILD_CHECK(app->log.size() == qsos);
                app->my_call = "Q9XYZ";
                app->commit_log(qso("QF2RTW", START - 120));
                CHILD_CHECK(app->wait_log_saved(std::chrono::seconds(20)));
                CHILD_CHECK(app->log_save_error);
                app->log_draft = qso("QH2EV", START);
                app->on_exit();

                CHILD_CHECK(testing::read_text(log_file()) == old_text);
                const auto kept = logbook::read_log_file(recovered).entries;
                CHILD_CHECK(kept.size() == 2 && kept[0].call == "QF2RTW" && kept[1].call == "QH2EV");
                CHILD_CHECK(told.size() == 1);
                std::fprintf(stderr, "told: %s\n", told[0].c_str());
                CHILD_CHECK(told[0].find("2 QSO") != std::string::npos);
                CHILD_CHECK(told[0].find(recovered.string()) != std::string::npos);
                CHILD_CHECK(code == 1);
                CHILD_CHECK((testing::read_text(ini()).find("my_call=Q9XYZ\n") != std::string::npos) == settings_saved);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
};

// A read-only data folder: nothing can be written beside the log, so the two QSOs go to the temporary folder.
TEST_F(ExitFiles, AReadOnlyFolderKeepsTheQsosInTheTemporaryFolder) {
    testing::write_text(ini(), "my_call=Q1KMN\n");
    close_while_the_log_cannot_be_written(
        3, [&] { return testing::mount_read_only(home.base()); }, home.root() / "tmp" / "kyb-wom-log-recovered.adi",
        false);
}

// A full disk, with room left for settings.ini and a few records but not for a second copy of the log: the
// two QSOs go beside the log, and the settings are saved.
TEST_F(ExitFiles, AFullDiskKeepsTheQsosBesideTheLog) {
    close_while_the_log_cannot_be_written(
        200, [&] { return testing::mount_small_disk(home.base(), 64 * 1024); },
        home.base() / "kyb-wom-log-recovered.adi", true);
}

// The message box of a failed exit waits for the operator as long as it takes: the exit's time limit does not
// end the process under it.
TEST_F(ExitFiles, TheExitLimitDoesNotCutAMessageBox) {
    EXPECT_EXIT(
        {
            auto app = KybApp::create(std::nullopt, [](int) {});
            app->bound_exit = [](std::chrono::milliseconds) { end_process_after(std::chrono::milliseconds(300)); };
            app->exit_notice = [](const std::string&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                std::fprintf(stderr, "box closed by the operator\n");
            };
            fs::remove(ini());
            fs::create_directories(ini() / "blocked");  // the settings cannot be saved
            app->on_exit();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "box closed by the operator");
}

// Ctrl-C twice, or a session manager's SIGTERM after SIGHUP: the exit under way still logs the waiting QSO
// and saves the settings.
TEST_F(ExitFiles, ASecondSignalLetsTheExitFinish) {
    EXPECT_EXIT(
        {
            platform::reset_termination_for_tests();
            platform::install_termination_handler();
            auto app = KybApp::create(std::nullopt, [](int) {});
            app->my_call = "Q9XYZ";
            app->log_draft = qso("QH2EV", START);
            app->udp_log_queue = {qso("QF2RTW", START - 120)};  // a pause of 0.3 s, inside which the signals come
            ::raise(SIGINT);
            std::thread second([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::kill(::getpid(), SIGINT);
                ::kill(::getpid(), SIGTERM);
            });
            app->on_exit();
            second.join();
            const auto logged = logbook::read_log_file(log_file()).entries;
            CHILD_CHECK(logged.size() == 1 && logged[0].call == "QH2EV");
            CHILD_CHECK(testing::read_text(ini()).find("my_call=Q9XYZ\n") != std::string::npos);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Settings that cannot be read: the station starts on the defaults, and a red notice names the file the old
// settings were moved to.
TEST_F(ExitFiles, UnreadableSettingsAreSetAsideAndTold) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder in its place" : "a byte that is not UTF-8");
        if (folder) {
            fs::create_directories(ini() / "inside");
        } else {
            testing::write_text(ini(), "my_call=Q1KMN\nmy_grid=JN35\xe9\n");
        }
        auto app = KybApp::create(std::nullopt, [](int) {});
        ASSERT_TRUE(app->current_toast);
        EXPECT_EQ(app->current_toast->color, RED());
        const std::string& text = app->current_toast->text;
        const auto at = text.find("settings.ini.bad-");
        ASSERT_NE(at, std::string::npos) << text;
        const fs::path aside = home.base() / text.substr(at, text.find_first_of(" ;)", at) - at);
        EXPECT_TRUE(fs::exists(aside)) << aside;
        EXPECT_EQ(fs::is_directory(aside), folder);
        EXPECT_FALSE(fs::exists(ini()));
        app->on_exit();
        EXPECT_TRUE(fs::is_regular_file(ini()));
        fs::remove_all(home.base());
    }
}

// Kills during settings writes (a power loss, kill -9) leave no temporary file for good: the next start
// clears them, and settings.ini is always one whole version.
TEST_F(ExitFiles, KillsDuringSettingsWritesLeaveNoTemporaryFile) {
    const std::string big(256 * 1024, 'x');  // long enough for a kill to land inside a write
    const settings::Pairs first{{"my_call", "Q1AAA"}, {"note", big}};
    const settings::Pairs second{{"my_call", "Q2BBB"}, {"note", big}};
    settings::save(first);
    std::mt19937 random(12345);
    int cut_short = 0;
    const auto temporary_files = [&] {
        int n = 0;
        for (auto& e : fs::directory_iterator(home.base()))
            n += e.path().filename().string().find(".tmp") != std::string::npos;
        return n;
    };
    for (int round = 0; round < 30; ++round) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (bool flip = false;; flip = !flip) (void)settings::save_checked(flip ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        const std::string text = testing::read_text(ini());
        ASSERT_TRUE(text == settings::format(first) || text == settings::format(second)) << "round " << round;
        if (temporary_files() > 0) ++cut_short;
    }
    std::printf("%d of 30 kills cut a write short\n", cut_short);
    EXPECT_GT(cut_short, 0) << "no kill landed inside a write: the soak proved nothing";
    EXPECT_LE(temporary_files(), 1) << "one fixed temporary name";

    auto app = KybApp::create(std::nullopt, [](int) {});
    EXPECT_EQ(temporary_files(), 0);
    EXPECT_TRUE(app->my_call == "Q1AAA" || app->my_call == "Q2BBB");
}

}  // namespace
}  // namespace kyb_wom::app
