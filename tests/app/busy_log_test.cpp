// A busy station's log of 100 000 QSOs: logging one more keeps the frame short, the file then holds them
// all, and the worked-before index knows the new QSO.
#include "support/busy_log.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "engine_support.hpp"
#include "logbook/logbook.hpp"

namespace kyb_wom::app {
namespace {

constexpr std::size_t BUSY = 100'000;
const logbook::Station STATION{"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""};

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

struct BusyLog : EngineTest {
    void SetUp() override {
        ASSERT_TRUE(logbook::write_log(home.base() / "kyb-wom-log.adi", testing::busy_log(BUSY), STATION));
        EngineTest::SetUp();
        app->prompt_log = false;
    }
};

TEST_F(BusyLog, LoggingAQsoLeavesTheWriteToTheWriter) {
    ASSERT_EQ(app->log.size(), BUSY);
    EXPECT_EQ(app->adif_record(app->log[BUSY - 1]), logbook::adif_record(testing::busy_log(BUSY).back(), STATION));
    gui.frame(*app, frame);

    // What one whole rewrite of this log costs here (with this build's checks and this machine's load).
    const auto before_write = std::chrono::steady_clock::now();
    ASSERT_TRUE(logbook::write_log(home.root() / "copy.adi", app->log, STATION));
    const double rewrite_ms = ms_since(before_write);

    app->dx_call = "QF2RTW";
    app->dx_grid = "JO62";
    app->dx_report = "-11";
    const auto before_frame = std::chrono::steady_clock::now();
    app->log_qso();
    gui.frame(*app, frame);
    const double frame_ms = ms_since(before_frame);
    ASSERT_EQ(app->log.size(), BUSY + 1);
    EXPECT_LT(frame_ms, rewrite_ms / 2) << "the frame that logged the QSO took " << frame_ms << " ms, a rewrite "
                                        << rewrite_ms << " ms";
    EXPECT_EQ(app->worked_status("QF2RTW"), 2);

    ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(60)));
    EXPECT_FALSE(app->log_save_error);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "QSO con QF2RTW registrato nel log");
    const auto on_disk = logbook::read_log_file(home.base() / "kyb-wom-log.adi").entries;
    ASSERT_EQ(on_disk.size(), BUSY + 1);
    EXPECT_EQ(on_disk.back().call, "QF2RTW");
    EXPECT_EQ(on_disk.front().call, app->log.front().call);
}

}  // namespace
}  // namespace kyb_wom::app
