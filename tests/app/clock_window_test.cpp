// The clock window driven by clicks in whole headless frames: the shift row and the partner's alignment move
// the time base at once, within its limits; the automatic correction's switch takes the measured offset out
// and back in; the resynchronisation button runs the system's command through its platform layer.

#include <fstream>
#include <iterator>

#include "app/clock.hpp"
#include "app/panel_support.hpp"
#include "app/windows/clock_logic.hpp"
#include "os_texts.hpp"
#include "platform/clock.hpp"
#include "platform/clock_sync.hpp"
#include "platform/datadir.hpp"
#include "support/fake_program.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::app {
namespace {

struct ClockWindow : PanelTest {
    void SetUp() override {
        PanelTest::SetUp();
        app->clock_servers.clear();  // a check started here ends at once: no server to ask
        CLOCK_SHIFT_US = 0;
        app->show_clock = true;
        app->dx_call = "k1abc ";
        sim::Decode d;
        d.text = "Q1KMN K1ABC -05";
        d.dt = 0.34f;
        app->activity.push_back(ActRow{d});
        frame_once();
        frame_once();  // a window that sizes itself is laid out before it is shown
    }
    void TearDown() override {
        CLOCK_SHIFT_US = 0;
        PanelTest::TearDown();
    }
    void press(std::string_view label) {
        click(in_window("Orario e sincronizzazione", {label}));
        frame_once();
    }
};

TEST_F(ClockWindow, ShiftRowAndAlignmentMoveTheTimeBase) {
    press("+0,5");
    EXPECT_FLOAT_EQ(app->clock_manual, 0.5f);
    EXPECT_EQ(CLOCK_SHIFT_US, -500'000);
    EXPECT_EQ(app->clock_badge().first, "spostato +0.5 s");

    press("Allinea a K1ABC");  // DT +0.34 added, then rounded to a tenth
    EXPECT_FLOAT_EQ(app->clock_manual, 0.8f);
    EXPECT_EQ(CLOCK_SHIFT_US, -800'000);

    press("Azzera");
    EXPECT_FLOAT_EQ(app->clock_manual, 0.0f);
    EXPECT_EQ(CLOCK_SHIFT_US, 0);

    for (int i = 0; i < 12; ++i) press("−0,5");
    EXPECT_FLOAT_EQ(app->clock_manual, -5.0f);
    EXPECT_EQ(CLOCK_SHIFT_US, 5'000'000);
}

TEST_F(ClockWindow, AutomaticCorrectionSwitch) {
    app->clock_result = std::make_pair(platform::system_time(), ClockResult{ntp::Measure{"pool.ntp.org", 0.7, 0.02}});
    app->clock_shift_apply();
    ASSERT_EQ(CLOCK_SHIFT_US, 700'000);
    press("Correggi l'orario dentro KYB-WOM con l'ora di Internet");
    EXPECT_FALSE(app->clock_auto);
    EXPECT_EQ(CLOCK_SHIFT_US, 0);
    EXPECT_EQ(app->clock_badge().first, "PC -0.7 s!");
    press("Correggi l'orario dentro KYB-WOM con l'ora di Internet");
    EXPECT_TRUE(app->clock_auto);
    EXPECT_EQ(CLOCK_SHIFT_US, 700'000);
}

// A stand-in pkexec that notes its arguments and ends with a given code (or no pkexec at all).
TEST_F(ClockWindow, SynchroniseButtonRunsTheSystemsCommand) {
    struct Case {
        const char* pkexec;  // nullptr: not installed
        std::string toast;
        bool checks_again;
    };
    const Case cases[] = {
        {"exit 0", expected::SYNCED, true},
        {"exit 126", expected::NOT_SYNCED + "permesso non concesso", false},
        {nullptr, expected::NOT_SYNCED + "pkexec non trovato", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        testing::ScratchDir dir{"kyb-resync"};
        std::filesystem::path pkexec = dir / "pkexec";
        const std::filesystem::path seen = dir / "args";
        if (c.pkexec) pkexec = testing::fake_program(pkexec, "write " + platform::path_text(seen) + " $*\n" + c.pkexec);
        app->clock_sync = [pkexec] { return platform::run_resync(platform::linux_resync(true, pkexec)); };
        app->current_toast.reset();
        app->clock_result.emplace(platform::system_time(), ClockResult{ntp::Measure{"pool.ntp.org", 0.1, 0.02}});
        app->clock_rx.reset();  // a check still out from the start
        click(in_window("Orario e sincronizzazione", {expected::SYNC_BUTTON}));
        ASSERT_TRUE(app->clock_sync_rx) << "the click starts the resynchronisation";
        for (int i = 0; i < 500 && app->clock_sync_rx; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame_once();
        }
        ASSERT_FALSE(app->clock_sync_rx);
        ASSERT_TRUE(app->current_toast);
        EXPECT_EQ(app->current_toast->text, c.toast);
        EXPECT_EQ(static_cast<bool>(app->clock_rx), c.checks_again);
        if (c.pkexec) {
            std::ifstream in(seen);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "/usr/bin/chronyc makestep\n");
        }
        app->clock_rx.reset();
    }
}

}  // namespace
}  // namespace kyb_wom::app
