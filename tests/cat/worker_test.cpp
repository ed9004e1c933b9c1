// The radio worker and its handle against a rigctld-protocol peer written here (back end hamlib_net).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "cat/handle.hpp"
#include "cat/keyed.hpp"
#include "support/eventually.hpp"
#include "support/line_peer.hpp"

namespace kyb_wom::cat {
namespace {

using testing::eventually;

using testing::LinePeer;
using namespace std::chrono_literals;

// HamlibNet makes the worker connect to the peer on this port, and the Cat method makes keying
// visible there as "T 1" and "T 0" lines.
CatConfig net_config(std::uint16_t port) {
    CatConfig c;
    c.cat_enabled = true;
    c.cat_backend = Backend::HamlibNet;
    c.cat_port = port;
    c.cat_ptt_method = PttMethod::Cat;
    return c;
}

// The short delay lets many failed attempts, or a reconnection, fit into the time a test waits.
WorkerEnv fast_retry() {
    WorkerEnv env;
    env.retry_delay = 10ms;
    return env;
}

// Lines received after the n-th occurrence of "f" that opened a connection, i.e. from a given index on.
std::vector<std::string> from(const std::vector<std::string>& lines, std::size_t index) {
    // An index past the end is cut to the size, which gives an empty list instead of an invalid
    // iterator.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(index, lines.size())), lines.end()};
}

struct WorkerTest : ::testing::Test {
    // The carry outlives a worker. Left set by one test, it would make the next test's worker send
    // a "T 0" at its first connection.
    void SetUp() override { keyed_carry() = false; }
    void TearDown() override { keyed_carry() = false; }
};

TEST_F(WorkerTest, ConnectsAfterAFirstAnswerFollowsCommandsAndStopsCleanly) {
    std::atomic<std::uint64_t> dial{14074000};
    LinePeer peer([&](const std::string& line) {
        // "F 7074000" without its first two characters becomes the new dial, so the next frequency
        // poll reports what was set.
        if (line.starts_with("F ")) dial = std::stoull(line.substr(2));
        return testing::dummy_answer(line, dial);
    });
    auto cat = Cat::start(net_config(peer.port()));
    EXPECT_EQ(cat.snapshot().message, "Collegamento in corso…");
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    const std::string label = "rigctld 127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(cat.snapshot().message, "Collegato a " + label);
    EXPECT_EQ(cat.snapshot().rig_label, label);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 14074000u; }));
    EXPECT_EQ(cat.snapshot().rig_mode, "USB");

    cat.send(cmd::Freq{7074000});
    cat.send(cmd::Ptt{true});
    // The limit lies under the 700 ms that poll_interval gives for its lowest settings, so waiting
    // out a full interval would be too slow.
    EXPECT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 7074000u && cat.snapshot().transmitting; }, 500ms))
        << "an accepted command is followed by a poll at once";

    EXPECT_TRUE(cat.stop(2s));
    // stop() can return before the peer has read the last line, so the list is taken only after
    // "q" has arrived.
    ASSERT_TRUE(peer.wait_line([](const std::string& l) { return l == "q"; }));
    const auto lines = peer.lines();
    ASSERT_GE(lines.size(), 2u);
    // The order matters: the PTT off has to go out while the link is still open, and "q" ends it.
    EXPECT_EQ(from(lines, lines.size() - 2), (std::vector<std::string>{"T 0", "q"}));
    // The whole status is compared, so a dial, mode, label or flag left over from the connection
    // would fail here.
    EXPECT_EQ(cat.snapshot(), (CatStatus{{}, {}, "Radio scollegata", {}, false, false, false, 0, false}));
}

TEST_F(WorkerTest, RefusedPttOnIsCountedOnceAndItsPttOffIsNotRepeated) {
    // As hamlib's dummy without a PTT line: both keying commands are refused.
    LinePeer peer([](const std::string& line) -> std::optional<std::string> {
        if (line == "T 1" || line == "T 0") return "RPRT -1\n";
        return testing::dummy_answer(line);
    });
    auto cat = Cat::start(net_config(peer.port()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    // The second round shows that the refusal count adds up and is not reset by the PTT off
    // between the two attempts.
    for (std::uint32_t n = 1; n <= 2; ++n) {
        cat.send(cmd::Ptt{true});
        ASSERT_TRUE(eventually([&] { return cat.snapshot().ptt_refusals == n; }));
        EXPECT_EQ(cat.snapshot().message, "La radio ha rifiutato il comando (errore -1)");
        EXPECT_FALSE(cat.snapshot().transmitting);
        EXPECT_TRUE(cat.snapshot().connected);
        cat.send(cmd::Ptt{false});
    }
    // Over two of the half-second periods at which a PTT off would be repeated, so a repeat would
    // show in the count of two, one for each round.
    std::this_thread::sleep_for(1200ms);
    const auto lines = peer.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "T 0"), 2) << "a radio that never keyed is not asked again";
    EXPECT_FALSE(cat.snapshot().keyed_unwanted);
    // The refused PTT offs are not added to the count; only the two PTT ons are.
    EXPECT_EQ(cat.snapshot().ptt_refusals, 2u);
}

TEST_F(WorkerTest, RefusedPttOffIsRepeatedUntilTheRadioTakesIt) {
    std::atomic<bool> refuse_off{true};
    LinePeer peer([&](const std::string& line) -> std::optional<std::string> {
        if (line == "T 0" && refuse_off) return "RPRT -9\n";
        return testing::dummy_answer(line);
    });
    auto cat = Cat::start(net_config(peer.port()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
    cat.send(cmd::Ptt{false});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().keyed_unwanted; }));
    EXPECT_TRUE(cat.snapshot().transmitting) << "the radio said it is still on the air";
    EXPECT_EQ(cat.snapshot().message, "La radio ha rifiutato il comando (errore -9)");
    const auto count_off = [&] {
        const auto l = peer.lines();
        return std::count(l.begin(), l.end(), "T 0");
    };
    // One "T 0" is the command itself and at least two are repeats. At about half a second each
    // they fit well into the 2 s.
    ASSERT_TRUE(eventually([&] { return count_off() >= 3; }, 2s)) << "asked again about every half second";

    // Taken before the radio starts accepting, so the measured time includes the wait for the next
    // repeat. One second leaves room for about two of them.
    const auto accepting = Clock::now();
    refuse_off = false;
    ASSERT_TRUE(eventually([&] { return !cat.snapshot().keyed_unwanted; }, 2s));
    EXPECT_LT(Clock::now() - accepting, 1s);
    EXPECT_FALSE(cat.snapshot().transmitting);
    const auto after = count_off();
    // Longer than one repeat period, so a worker that still asked would raise the count.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(count_off(), after) << "nothing more once the radio is off";
    EXPECT_FALSE(keyed_carry().load());
    EXPECT_TRUE(cat.stop(EXIT_WAIT));
    // The radio confirmed the PTT off, so stopping must not bring the doubt back.
    EXPECT_FALSE(keyed_carry().load());
}

TEST_F(WorkerTest, ARadioThatNeverUnkeysIsAskedThroughoutTheStopAndCountsAsKeyed) {
    LinePeer peer([&](const std::string& line) -> std::optional<std::string> {
        if (line == "T 0") return "RPRT -1\n";
        return testing::dummy_answer(line);
    });
    auto cat = Cat::start(net_config(peer.port()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
    // Clearing here leaves only the "T 0" lines of the PTT off below and of the stop to be
    // counted.
    peer.clear();
    cat.send(cmd::Ptt{false});  // the exit's PTT off, then its stop
    const auto t0 = Clock::now();
    // True means that the worker ended by itself within the limit, even though the radio refused
    // to the last. What it could not settle is left in keyed_carry().
    EXPECT_TRUE(cat.stop(EXIT_WAIT));
    EXPECT_LT(Clock::now() - t0, EXIT_WAIT);
    const auto lines = peer.lines();
    EXPECT_GE(std::count(lines.begin(), lines.end(), "T 0"), 3);
    EXPECT_TRUE(keyed_carry().load()) << "never confirmed off: the radio may still be on the air";
}

TEST_F(WorkerTest, SilentRadioProgramIsNeverConnectedAndStopsAtOnce) {
    // The peer accepts the connection but answers nothing, which separates an open socket from a
    // connected radio.
    LinePeer peer([](const std::string&) { return std::nullopt; });
    auto cat = Cat::start(net_config(peer.port()));
    ASSERT_TRUE(eventually([&] { return peer.connections() > 0; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(cat.snapshot().connected);
    EXPECT_EQ(cat.snapshot().message, "Collegamento in corso…");
    const auto t0 = Clock::now();
    // The worker is still waiting for its first answer, so the stop has to break into that wait.
    // The check below allows 50 ms beyond the limit.
    EXPECT_TRUE(cat.stop(100ms));
    EXPECT_LT(Clock::now() - t0, 150ms);
}

TEST_F(WorkerTest, TwelveFailedAttemptsAreToleratedTheThirteenthIsReported) {
    std::vector<CatStatus> seen;  // the status at the start of each attempt
    std::optional<Cat> cat;
    // Guards both seen and cat, since the open callback uses them on the worker's thread while the
    // test fills and reads them here.
    std::mutex m;
    WorkerEnv env = fast_retry();
    env.open = [&](const CatConfig&, Waiter&) -> util::Result<Opened> {
        std::lock_guard lock(m);
        if (cat) seen.push_back(cat->snapshot());
        return util::Err{"connessione rifiutata"};
    };
    {
        // The first attempt may start before emplace has finished. Holding the lock makes it wait,
        // so it finds cat filled and seen[0] belongs to attempt 1. This needs a start() that does
        // not wait for the first open.
        std::lock_guard lock(m);
        cat.emplace(Cat::start(net_config(4532), env));
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return seen.size() >= 15;
    }));
    std::lock_guard lock(m);
    // seen[i] is the status after i failures. Thus seen[12] follows the twelfth and still shows
    // the connecting text, while seen[13] follows the thirteenth and carries the report.
    for (std::size_t i = 1; i < 13; ++i) EXPECT_EQ(seen[i].message, "Collegamento in corso…") << i;
    EXPECT_EQ(seen[13].message, "Nessuna risposta da rigctld su 127.0.0.1:4532 (connessione rifiutata)");
    EXPECT_TRUE(seen[13].error);
    EXPECT_FALSE(seen[13].connected);
    cat->stop(1s);
}

TEST_F(WorkerTest, FailedCommandDropsTheLinkAndTheRadioIsUnkeyedAfterReconnecting) {
    std::atomic<bool> drop_next{false};
    LinePeer* self = nullptr;
    LinePeer peer([&](const std::string& line) -> std::optional<std::string> {
        // Good for one line only: whichever arrives next, a poll or the PTT off, loses the
        // connection, and later lines are answered again.
        if (drop_next.exchange(false)) {
            self->drop();
            return std::nullopt;
        }
        return testing::dummy_answer(line);
    });
    // Set before the worker exists, so no line can reach the callback while the pointer is still
    // null.
    self = &peer;
    auto cat = Cat::start(net_config(peer.port()), fast_retry());
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));

    // The frame's one PTT off meets a broken link, the dial restore follows while reconnecting.
    drop_next = true;
    cat.send(cmd::Ptt{false});
    cat.send(cmd::Freq{14074000});
    // The second connection is awaited first, because connected could still be true from the old
    // link.
    ASSERT_TRUE(eventually([&] { return peer.connections() >= 2; }));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    ASSERT_TRUE(peer.wait_line([](const std::string& l) { return l == "F 14074000"; }));
    const auto lines = peer.lines();
    // Searched from the end, since an earlier "T 0" may have been the line that met the broken
    // link.
    const auto t0 = std::find(lines.rbegin(), lines.rend(), "T 0");
    ASSERT_NE(t0, lines.rend());
    // base() of a reverse iterator points one past its element, so one step back makes the copy
    // begin with the "T 0" itself.
    auto after = std::vector<std::string>(t0.base() - 1, lines.end());
    // The two must be neighbours in this order: the radio is unkeyed before the dial moves.
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2),
              (std::vector<std::string>{"T 0", "F 14074000"}));
    EXPECT_FALSE(cat.snapshot().transmitting);
}

TEST_F(WorkerTest, StopWithoutALinkWhileKeyedMakesOneAttemptToUnkey) {
    std::atomic<bool> down{false};
    std::atomic<bool> drop_next{false};
    LinePeer* self = nullptr;
    LinePeer peer([&](const std::string& line) -> std::optional<std::string> {
        if (drop_next.exchange(false)) {
            self->drop();
            return std::nullopt;
        }
        return testing::dummy_answer(line);
    });
    self = &peer;
    WorkerEnv env;
    env.retry_delay = 1h;  // no reconnection before the stop
    // While down is set each attempt fails without touching the peer; otherwise the real open_rig
    // connects.
    env.open = [&](const CatConfig& c, Waiter& w) -> util::Result<Opened> {
        if (down) return util::Err{"connessione rifiutata"};
        return open_rig(c, w);
    };
    for (bool reachable_at_stop : {true, false}) {
        SCOPED_TRACE(reachable_at_stop);
        down = false;
        auto cat = Cat::start(net_config(peer.port()), env);
        ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
        cat.send(cmd::Ptt{true});
        ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
        // Set before the drop is armed, so no attempt made after the loss can succeed.
        down = true;
        drop_next = true;
        cat.send(cmd::Freq{7074000});
        ASSERT_TRUE(eventually([&] { return !cat.snapshot().connected; }));
        EXPECT_EQ(cat.snapshot().message, "Collegamento perso, riprovo…");
        // With the retry an hour away, the attempt made by the stop is the one that meets this new
        // state.
        down = !reachable_at_stop;
        // Removes the lines from before the loss, so a "T 0" found below was sent by the stop.
        peer.clear();
        cat.send(cmd::Ptt{false});
        EXPECT_TRUE(cat.stop(2500ms));
        EXPECT_EQ(peer.wait_line([](const std::string& l) { return l == "T 0"; }, 200ms), reachable_at_stop);
        // A "T 0" that got through clears the doubt; an unreachable radio leaves it set. The
        // unreachable round runs last so that the carry is still true for the handle started after
        // the loop.
        EXPECT_EQ(keyed_carry().load(), !reachable_at_stop);
    }
    // The next handle takes the doubt over and unkeys at its first connection.
    down = false;
    peer.clear();
    auto next = Cat::start(net_config(peer.port()), env);
    ASSERT_TRUE(eventually([&] { return next.snapshot().connected; }));
    // The list is read as soon as connected shows and must already hold two lines, so the PTT off
    // goes out before the worker reports the connection.
    const auto lines = peer.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "f");
    EXPECT_EQ(lines[1], "T 0");
}

TEST_F(WorkerTest, MissingHamlibIsAFailedStateThatDropsCommandsUntilStopped) {
    WorkerEnv env;
    // Makes the search fail whether or not the machine has hamlib. The default back end is the one
    // that needs it.
    env.find_hamlib = [] { return std::nullopt; };
    CatConfig c;
    c.cat_enabled = true;
    auto cat = Cat::start(c, env);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().error; }));
    EXPECT_EQ(cat.snapshot().message, "Hamlib (rigctld) non trovato: reinstalla KYB-WOM");
    // Nothing will ever carry this command out, and it must not hold up the stop that follows.
    cat.send(cmd::Freq{7074000});
    const auto t0 = Clock::now();
    EXPECT_TRUE(cat.stop(1s));
    EXPECT_LT(Clock::now() - t0, 150ms);
    EXPECT_EQ(cat.snapshot().message, "Hamlib (rigctld) non trovato: reinstalla KYB-WOM")
        << "the failure stays in the last status";
}

TEST_F(WorkerTest, ANewWorkerStartsOnlyAfterTheOldOneHasStopped) {
    LinePeer peer([&](const std::string& line) { return testing::dummy_answer(line); });
    // A radio that takes its time over the last PTT off: the old worker is still stopping when the new one
    // is started.
    // The count is taken while the old worker still waits for the answer to its PTT off (its "q" would come
    // too late: the peer reads it after the old worker has already finished and the new one may have connected).
    std::atomic<int> new_connections_at_quit{-1};
    LinePeer slow([&](const std::string& line) -> std::optional<std::string> {
        if (line == "T 0") {
            // Four times the limit given to first.stop(), so the old worker is certain to be busy
            // when second is started.
            std::this_thread::sleep_for(400ms);
            new_connections_at_quit = peer.connections();
        }
        return testing::dummy_answer(line);
    });
    auto first = Cat::start(net_config(slow.port()));
    ASSERT_TRUE(eventually([&] { return first.snapshot().connected; }));
    const auto t0 = Clock::now();
    // False says only that the time ran out; the old worker goes on stopping behind the caller.
    EXPECT_FALSE(first.stop(100ms)) << "the GUI thread is not held for the whole stop";
    EXPECT_LT(Clock::now() - t0, 150ms);
    auto second = Cat::start(net_config(peer.port()));
    ASSERT_TRUE(eventually([&] { return second.snapshot().connected; }));
    // The start value -1 would remain if no "T 0" had come, so 0 proves two things: the stop sent
    // a PTT off though nothing was keyed, and the new worker had not connected by then.
    EXPECT_EQ(new_connections_at_quit.load(), 0);
}

}  // namespace
}  // namespace kyb_wom::cat
