// The clock check's results in the frame, its schedule, the time base, the warnings, the badge and the
// clock window's shift row.

#include "app/clock.hpp"
#include "app/engine_support.hpp"
#include "app/windows/clock_logic.hpp"
#include "os_texts.hpp"

namespace kyb_wom::app {
namespace {

// Tests how a clock check becomes a time shift, a badge, a warning and a line of text. A measured
// offset is Internet time minus PC time: positive means the PC is behind, and badge and warning
// show the PC's error with the opposite sign. The shift in microseconds is the offset, if
// automatic correction is on, less the manual shift. ClockFrames tests send a result through the
// app's channel and run one frame, which takes it and sets CLOCK_SHIFT_US. That global and
// clock_warned persist between deliveries, so the order of steps within a test matters.
ClockResult measured(double offset) { return ntp::Measure{"pool.ntp.org", offset, 0.02}; }

TEST(ClockLogic, Badge) {
    const ClockResult ok03 = measured(0.30), off126 = measured(-1.26), off07 = measured(0.7), off08 = measured(-0.8);
    const ClockResult failed = util::Err{"x"};
    struct Case {
        const ClockResult* result;
        bool automatic;
        float manual;
        Shown want;
    };
    // A null result means that no check has ended. A manual shift hides even a good result, but
    // -0.04 s counts as none. Without one, 0.3 s is fine, 0.7 s is reported as corrected while the
    // correction is on, and with it off 0.8 s is amber and 1.26 s red.
    const Case cases[] = {
        {nullptr, true, 0.0f, {"controllo orario…", MUTED()}},
        {&ok03, true, 2.0f, {"spostato +2.0 s", AMBER()}},
        {&ok03, true, -0.04f, {"orario ok -0.3 s", GREEN()}},
        {&failed, true, 0.0f, {"orario non verificato", MUTED()}},
        {&off126, false, 0.0f, {"PC +1.3 s!", RED()}},
        {&off07, true, 0.0f, {"orario corretto", GREEN()}},
        {&off08, false, 0.0f, {"PC +0.8 s!", AMBER()}},
    };
    for (const auto& c : cases) EXPECT_EQ(clock_verdict(c.result, c.automatic, c.manual), c.want) << c.want.text;
}

TEST(ClockLogic, TimeBaseWarningStateLineAndShift) {
    const ClockResult r = measured(1.4), failed = util::Err{"x"};
    EXPECT_EQ(clock_shift_us(&r, true, 0.0f), 1'400'000);
    // 1.4 less 0.1 gives 1.3 s. As a double, 0.1f is slightly more than a tenth, so the product is
    // about 1299999.9985 and has to be rounded, not truncated.
    EXPECT_EQ(clock_shift_us(&r, true, 0.1f), 1'300'000);
    EXPECT_EQ(clock_shift_us(&r, false, 0.1f), -100'000);
    // A failed check counts as an offset of 0, which leaves the manual part.
    EXPECT_EQ(clock_shift_us(&failed, true, 0.1f), -100'000);
    EXPECT_EQ(clock_shift_us(nullptr, true, 0.0f), 0);
    // Converting NaN or a value beyond the range to an integer is undefined in C++, so NaN must
    // become 0 and a huge offset the largest 64-bit value.
    const ClockResult nan = measured(std::nan("")), huge = measured(1e300);
    EXPECT_EQ(clock_shift_us(&nan, true, 0.0f), 0);
    EXPECT_EQ(clock_shift_us(&huge, true, 0.0f), std::numeric_limits<std::int64_t>::max());

    EXPECT_EQ(clock_warning(1.4, true),
              "L'orologio del PC è sbagliato di -1.4 s: KYB-WOM lo corregge da solo; per gli altri programmi " +
                  expected::SYNC_OTHERS + " (clic sull'orologio)");
    EXPECT_EQ(clock_warning(-1.0, false),
              "L'orologio del PC è sbagliato di +1.0 s: clic sull'orologio in alto per correggerlo");
    // The warning starts at a full second, early or late; 0.99 s gives none.
    EXPECT_EQ(clock_warning(-0.99, true), std::nullopt);

    const ClockResult ok = measured(0.30);
    EXPECT_EQ(
        clock_state_line(&ok, 1000.0, 1000.0 + 150.0),
        (Shown{"Indietro di 0.30 s rispetto all'ora di Internet (va bene).\nServer pool.ntp.org, controllato 2 min fa.",
               GREEN()}));
    // The time passed as now lies before the check, so the age would be negative; the comparison
    // stops after 60 bytes, ahead of that part.
    const ClockResult ahead = measured(-1.26);
    EXPECT_EQ(clock_state_line(&ahead, 1000.0, 900.0).text.substr(0, 60),
              "Avanti di 1.26 s rispetto all'ora di Internet (sbagliato: FT");
    EXPECT_EQ(clock_state_line(&failed, 0, 0).text, "Non riesco a chiedere l'ora a Internet: x");
    EXPECT_EQ(clock_state_line(nullptr, 0, 0).text, "Controllo in corso…");

    EXPECT_FLOAT_EQ(clock_shift_step(0.34f), 0.3f);
    // The sums are what a half-second step makes of 4.8 and -3.0 - 1.8: 5.3 and -5.3 are both held
    // at the limit of 5 s.
    EXPECT_FLOAT_EQ(clock_shift_step(4.8f + 0.5f), 5.0f);
    EXPECT_FLOAT_EQ(clock_shift_step(-3.0f - 2.3f), -5.0f);
    // A positive manual shift makes the program act later, which is why clock_shift_us subtracts
    // it.
    EXPECT_EQ(clock_shift_note(0.3f), "Attivo: KYB-WOM trasmette e ascolta 0.3 s più tardi.");
    EXPECT_EQ(clock_shift_note(-2.0f), "Attivo: KYB-WOM trasmette e ascolta 2.0 s prima.");
    EXPECT_EQ(clock_shift_note(0.0f), "");
}

struct ClockFrames : EngineTest {
    util::Sender<ClockResult> check;
    util::Sender<util::Status> sync;
    void SetUp() override {
        EngineTest::SetUp();
        // This has to follow EngineTest::SetUp, which prepares the app.
        app->clock_servers.clear();  // a check started here ends at once: no server to ask
        CLOCK_SHIFT_US = 0;
    }
    void TearDown() override {
        CLOCK_SHIFT_US = 0;
        EngineTest::TearDown();
    }
    // A check in flight whose result the test sends.
    void pending_check() {
        auto [tx, rx] = util::channel<ClockResult>();
        // The sender lives in the fixture so that the channel outlasts this function and deliver
        // can send on it.
        check = std::move(tx);
        app->clock_rx = std::move(rx);
    }
    void deliver(ClockResult r) {
        // A new channel replaces a check that an earlier frame may have started, so the frame
        // below takes this result and no other.
        pending_check();
        check.send(std::move(r));
        clock.advance(0.03);
        gui.frame(*app, frame);
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : ""; }
};

TEST_F(ClockFrames, ResultsMoveTheTimeBaseAndWarnOnce) {
    // Stays in force for the whole test: -1.2 - 0.1 gives the -1'300'000 below.
    app->clock_manual = 0.1f;
    deliver(measured(-1.2));
    EXPECT_EQ(CLOCK_SHIFT_US, -1'300'000);
    EXPECT_FALSE(app->clock_rx);
    EXPECT_EQ(app->clock_result->first, clock.now());
    EXPECT_EQ(toast_text(),
              "L'orologio del PC è sbagliato di +1.2 s: KYB-WOM lo corregge da solo; per gli altri programmi " +
                  expected::SYNC_OTHERS + " (clic sull'orologio)");
    app->current_toast.reset();
    deliver(util::Err{"pool.ntp.org: nessuna risposta"});
    // A failed check drops the earlier offset instead of keeping it, so the manual shift alone
    // remains.
    EXPECT_EQ(CLOCK_SHIFT_US, -100'000);
    deliver(measured(2.0));
    EXPECT_FALSE(app->current_toast);  // shown once until a resynchronisation

    // A successful resynchronisation: the green toast, a new check at once, and the warning may come again.
    auto [tx, rx] = util::channel<util::Status>();
    app->clock_sync_rx = std::move(rx);
    tx.send(util::ok_status());
    clock.advance(0.03);
    gui.frame(*app, frame);
    EXPECT_EQ(toast_text(), expected::SYNCED);
    EXPECT_FALSE(app->clock_warned);
    EXPECT_TRUE(app->clock_rx);
    app->clock_rx.reset();
    deliver(measured(2.0));
    // substr counts bytes: "è" takes two in UTF-8, so 38 bytes end just after "-2.0".
    EXPECT_EQ(toast_text().substr(0, 38), "L'orologio del PC è sbagliato di -2.0");

    auto [tx2, rx2] = util::channel<util::Status>();
    app->clock_sync_rx = std::move(rx2);
    tx2.send(util::Status(util::Err{"permesso non concesso"}));
    clock.advance(0.03);
    gui.frame(*app, frame);
    EXPECT_EQ(toast_text(), expected::NOT_SYNCED + "permesso non concesso");

    // With the automatic correction off, the warning names the other hint and the time base ignores the offset.
    app->clock_auto = false;
    // The 2.0 s delivery has already used up the warning, so the flag is cleared by hand to see
    // the other text.
    app->clock_warned = false;
    deliver(measured(1.4));
    EXPECT_EQ(CLOCK_SHIFT_US, -100'000);
    EXPECT_EQ(toast_text(), "L'orologio del PC è sbagliato di -1.4 s: clic sull'orologio in alto per correggerlo");
}

TEST_F(ClockFrames, Schedule) {
    gui.frame(*app, frame);
    EXPECT_TRUE(app->clock_rx);  // the first frame starts one
    // The sleeps give the check real time to end, up to about a second; the loop does not advance
    // the test clock, so the schedule measured below is not used up.
    for (int i = 0; i < 200 && !app->clock_result; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gui.frame(*app, frame);
    }
    ASSERT_TRUE(app->clock_result);
    EXPECT_EQ(app->clock_result->second.error(), "nessun server raggiungibile");
    EXPECT_EQ(app->clock_badge().first, "orario non verificato");
    const double failed_at = app->clock_result->first;
    // After a failure nothing may start within 119 s, and a new check must be out by 121 s.
    frames_until(failed_at + 119.0, 1.0);
    EXPECT_FALSE(app->clock_rx);
    frames_until(failed_at + 121.0, 1.0);
    EXPECT_TRUE(app->clock_rx);

    app->clock_rx.reset();
    deliver(measured(0.1));
    const double measured_at = app->clock_result->first;
    // After a successful measurement the wait is longer: still nothing at 899 s, a check by 901 s.
    frames_until(measured_at + 899.0, 5.0);
    EXPECT_FALSE(app->clock_rx);
    frames_until(measured_at + 901.0, 1.0);
    EXPECT_TRUE(app->clock_rx);
}

TEST_F(ClockFrames, NoCheckInScreenshotMode) {
    app->screenshot = std::filesystem::path("x.png");
    app->start_clock_check();
    EXPECT_FALSE(app->clock_rx);
}

TEST_F(ClockFrames, ResynchronisationRunsOnItsThread) {
    // Atomic because the command runs on another thread while the test reads the count.
    std::atomic<int> runs{0};
    app->clock_sync = [&] {
        ++runs;
        return util::Status(util::Err{"permesso non concesso"});
    };
    // No frame runs between the two calls, so the first one's receiver is still set and the second
    // is refused even if the command has already ended.
    app->start_clock_sync();
    app->start_clock_sync();  // refused while one runs
    for (int i = 0; i < 200 && app->clock_sync_rx; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clock.advance(0.03);
        gui.frame(*app, frame);
    }
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(toast_text(), expected::NOT_SYNCED + "permesso non concesso");
}

TEST_F(ClockFrames, WindowDrawsEveryState) {
    app->show_clock = true;
    app->dx_call = "k1abc";
    // A decode from the partner with a time offset gives the window something to align to; dx_call
    // is in lower case while the decode has capitals.
    sim::Decode d;
    d.text = "Q1KMN K1ABC -05";
    d.dt = 0.34f;
    app->activity.push_back(ActRow{d});
    app->clock_manual = 0.3f;
    // The empty optional delivers nothing; the others bring a good and a failed result. Each pass
    // draws the window and checks that it stays open.
    for (auto r : {std::optional<ClockResult>{}, std::optional<ClockResult>{measured(0.3)},
                   std::optional<ClockResult>{util::Err{"x"}}}) {
        if (r) deliver(*r);
        clock.advance(0.03);
        gui.frame(*app, frame);
        EXPECT_TRUE(app->show_clock);
    }
    // The last result was a failure, yet the manual shift still decides the badge.
    EXPECT_EQ(app->clock_badge().first, "spostato +0.3 s");
}

}  // namespace
}  // namespace kyb_wom::app
