// The station keying the radio by a serial control line of a pseudo-terminal: the line it opens itself (no radio
// program), and the line the rigctld it starts drives. Each test runs in a copy of this program with the
// modem-bits library preloaded, which the rigctld inherits.

#include <gtest/gtest.h>

#include "app/engine_support.hpp"
#include "app/windows/cat_tab_logic.hpp"
#include "cat/keyed.hpp"
#include "cat/modem_lines.hpp"
#include "cat/serial_ptt.hpp"
#include "support/eventually.hpp"
#include "support/free_port.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;
using testing::changes;
using testing::Lines;
using testing::lines_of;
using testing::Pty;

using Changes = std::vector<std::string>;

// Checks what the DTR and RTS bits of a pseudo-terminal do as the station keys, unkeys, changes
// line, fails or exits. A test sets the method and port with use_line and the PTT test with key;
// radio_step then brings the line into agreement with them, and the result is read from the
// terminal's master end or from its recorded changes. The guard at the top of each test must stay
// first, since the body is skipped when it returns true. The last test leaves the line to rigctld,
// so it repeats the radio step until the other process has caught up.
struct AppSerial : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        // The flag is reached through a reference from a free function, so it outlives the
        // fixture. A test that ended keyed could otherwise pass its state on to the next one.
        cat::keyed_carry() = false;
    }
    // Changes the configuration only. The line moves at the next radio step, which is what lets a
    // test switch port or method while keyed.
    void use_line(cat::PttMethod method, const Pty& pty) {
        app->cat_config.cat_ptt_method = method;
        app->cat_config.cat_ptt_port = pty.name;
    }
    void key(bool on) {
        app->ptt_test = on;
        app->radio_step(clock.now());
    }
};

TEST_F(AppSerial, EveryWayOffTheLineClearsIt) {
    if (testing::ran_with_modem_lines()) return;
    Pty a, b;
    use_line(cat::PttMethod::Rts, a);
    key(true);
    ASSERT_TRUE(app->serial_ptt) << (app->current_toast ? app->current_toast->text : "");
    key(false);
    key(true);
    // ptt_test stays true across the switch, so a single radio step has to release the old port
    // and raise the new one.
    use_line(cat::PttMethod::Rts, b);  // another port while keyed
    app->radio_step(clock.now());
    // DTR stays at 1 in all five entries: keying by RTS must leave the other line alone, and a
    // change to it would break the comparison.
    EXPECT_EQ(changes(a), (Changes{"dtr=1 rts=0", "dtr=1 rts=1", "dtr=1 rts=0", "dtr=1 rts=1", "dtr=1 rts=0"}))
        << "cleared at open, raised, off, raised, released for the other port";
    EXPECT_EQ(lines_of(b.master), (Lines{true, true}));

    // Lines holds DTR first, then RTS. The move from {true, true} to {true, false} therefore shows
    // RTS released and DTR raised on the same port.
    use_line(cat::PttMethod::Dtr, b);  // the other line of the same port while keyed
    app->radio_step(clock.now());
    EXPECT_EQ(lines_of(b.master), (Lines{true, false}));
    app->cat_config.cat_ptt_method = cat::PttMethod::Vox;
    app->radio_step(clock.now());
    EXPECT_FALSE(app->serial_ptt);
    // ptt_test is still true, so going back from VOX opens and raises the line within one step.
    // The exit then has a keyed line to clear.
    app->cat_config.cat_ptt_method = cat::PttMethod::Dtr;
    app->radio_step(clock.now());
    app->on_exit();
    // The reopening after VOX adds no entry of its own for the clearing, because both bits were
    // already 0.
    EXPECT_EQ(changes(b), (Changes{"dtr=1 rts=0", "dtr=1 rts=1", "dtr=1 rts=0", "dtr=0 rts=0", "dtr=1 rts=0",
                                   "dtr=0 rts=0", "dtr=1 rts=0", "dtr=0 rts=0"}))
        << "RTS: cleared at open, raised, released for DTR; DTR: cleared at open, raised, released for VOX, "
           "raised again, cleared at the exit";
}

TEST_F(AppSerial, ALineThatDoesNotAnswerStopsTheTransmissionOrIsClearedAgainUntilItIs) {
    if (testing::ran_with_modem_lines()) return;
    Pty a;
    use_line(cat::PttMethod::Rts, a);
    const std::string notice = "PTT: " + a.name + " non risponde";
    // Set before the first keying, so the failure strikes while the port is being opened.
    testing::fail_lines(a, true);
    // Switched on so that the check below can see the failed keying switch it off.
    app->tx_enabled = true;
    key(true);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, notice) << "the line could not be cleared at open";
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_FALSE(app->serial_ptt);
    EXPECT_FALSE(app->ptt_test) << "nothing goes on as if the radio were keyed";
    EXPECT_FALSE(app->tx_enabled);
    testing::fail_lines(a, false);
    // The failure has already reset ptt_test, so this adds one unkeyed frame before the new
    // attempt.
    key(false);
    key(true);
    ASSERT_TRUE(app->serial_ptt) << "the next transmission tries again";
    EXPECT_EQ(lines_of(a.master), (Lines{true, true}));

    // Emptied so that the next toast can only come from the failed release, whose text is the same
    // as that of the failed opening.
    app->current_toast.reset();
    testing::fail_lines(a, true);
    key(false);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, notice);
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_FALSE(app->serial_ptt) << "a line that could not be cleared is closed, which drops it";
    // The retry runs on the test's clock, and 0.6 s is enough for the next attempt to fall due.
    clock.advance(0.6);
    app->radio_step(clock.now());
    EXPECT_EQ(app->current_toast->text, KEYED_UNWANTED) << "and it is cleared again until that works";
    EXPECT_EQ(app->current_toast->color, RED());
    testing::fail_lines(a, false);
    // The opened port is a temporary that ends with this statement, so it is not held when the
    // station opens the line again.
    EXPECT_TRUE(cat::SerialPtt::open(a.name, true).ok()) << "the port is free again";
    clock.advance(0.6);
    app->radio_step(clock.now());
    app->radio_step(clock.now());
    EXPECT_TRUE(app->serial_ptt) << "opened and cleared again";
    EXPECT_FALSE(lines_of(a.master).rts);
    EXPECT_FALSE(app->current_toast) << "the notice goes with the fault";
}

TEST_F(AppSerial, AnExitThatCannotClearTheLineSaysSoAndFails) {
    if (testing::ran_with_modem_lines()) return;
    Pty a;
    use_line(cat::PttMethod::Dtr, a);
    std::vector<std::string> notices;
    std::optional<int> code;
    // Both hooks store what they receive in locals, so the notice and the exit code can be checked
    // after on_exit returns.
    app->exit_notice = [&](const std::string& text) { notices.push_back(text); };
    app->exit_with = [&](int c) { code = c; };
    key(true);
    ASSERT_TRUE(app->serial_ptt);
    testing::fail_lines(a, true);
    // The release fails here and leaves the line raised. The fault lasts until on_exit has
    // returned, so the attempt made at the exit fails too.
    key(false);
    app->on_exit();
    testing::fail_lines(a, false);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("la radio potrebbe essere ancora in trasmissione"), std::string::npos);
    EXPECT_EQ(code, 1);
}

TEST_F(AppSerial, TheStationsRigctldRaisesAndClearsThePtysRts) {
    if (testing::ran_with_modem_lines()) return;
    Pty a;
    app->cat_config.cat_backend = cat::Backend::Hamlib;
    app->cat_config.cat_model = cat::DUMMY_MODEL;
    app->cat_config.cat_port = testing::free_port();
    use_line(cat::PttMethod::Rts, a);
    // The radio worker and rigctld run in real time, so a single frame is not enough. Each try
    // runs a radio step before it looks at the line.
    const auto steps_until = [&](auto pred) {
        return testing::eventually([&] {
            app->radio_step(clock.now());
            return pred();
        });
    };
    app->cat_connect();
    ASSERT_TRUE(steps_until([&] { return app->cat_status.connected; })) << app->cat_status.message;

    key(true);
    EXPECT_TRUE(steps_until([&] { return lines_of(a.master).rts; })) << app->cat_status.message;
    EXPECT_FALSE(app->serial_ptt) << "the line is rigctld's";
    key(false);
    EXPECT_TRUE(steps_until([&] { return !lines_of(a.master).rts; }));
    key(true);
    ASSERT_TRUE(steps_until([&] { return lines_of(a.master).rts; }));
    // No radio step follows, so RTS must already be down when on_exit returns.
    app->on_exit();
    EXPECT_FALSE(lines_of(a.master).rts) << "the exit unkeys the radio";
}

}  // namespace
}  // namespace kyb_wom::app
