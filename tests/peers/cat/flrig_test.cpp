// The flrig link and the radio worker against the real flrig (its test mode, no radio behind it).

#include <gtest/gtest.h>
#include <signal.h>

#include "cat/cat.hpp"
#include "cat/flrig_link.hpp"
#include "cat/keyed.hpp"
#include "peers/cat/flrig_support.hpp"
#include "support/eventually.hpp"
#include "support/free_port.hpp"

namespace kyb_wom::cat {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Flrig;

// Drives a live flrig, first through FlrigLink directly and then through the Cat worker, and
// compares the outcome with what flrig itself reports to a separate client. Link commands return
// their result at once, 0 for accepted and 1 for refused. Worker commands are sent without a
// result, so those tests poll snapshot() until the effect shows. The configuration built here pads
// the host with spaces, which must be trimmed before it is used or shown.
CatConfig flrig_config(std::uint16_t port) {
    CatConfig c;
    c.cat_enabled = true;
    c.cat_backend = Backend::Flrig;
    c.cat_flrig_host = " 127.0.0.1 ";
    c.cat_flrig_port = port;
    return c;
}

TEST(FlrigPeer, TheLinkTunesSplitsAndKeysFlrig) {
    Flrig flrig;
    ASSERT_EQ(flrig.error(), "");
    auto flag = std::make_shared<StopFlag>();
    Waiter waiter(flag);
    auto opened = FlrigLink::open(" 127.0.0.1", flrig.port(), waiter);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->label, "FLRig · NONE");
    // The cast gives access to modes() and done(), and is valid because FlrigLink::open supplied
    // the rig.
    auto& link = static_cast<FlrigLink&>(*opened->rig);
    EXPECT_EQ(link.modes(), (std::vector<std::string>{"LSB", "USB"}));

    EXPECT_EQ(*link.command(cmd::Freq{7074000}), 0);
    EXPECT_EQ(*link.get_freq(), std::optional<std::uint64_t>(7074000));
    EXPECT_EQ(*link.command(cmd::Mode{"PKTUSB"}), 0) << "no data mode in the list: USB";
    EXPECT_EQ(*link.get_mode(), "USB");
    EXPECT_EQ(*link.command(cmd::Split{true, 7075500}), 0);
    EXPECT_EQ(flrig.ask("rig.get_vfoB"), "7075500");
    EXPECT_EQ(*link.command(cmd::Split{false}), 0);
    EXPECT_EQ(*link.command(cmd::Ptt{true}), 0);
    EXPECT_EQ(flrig.ask("rig.get_ptt"), "1");
    // No PTT off was sent, so the 0 read next can only come from close() unkeying flrig.
    EXPECT_TRUE(link.close().ok());
    EXPECT_EQ(flrig.ask("rig.get_ptt"), "0");
    EXPECT_EQ(*link.done("rig.no_such_method", {}), 1) << "a fault answer is a refusal";
}

// One flrig serves three rounds. Each worker lives in its own block and is gone before the next
// one starts, so a PTT state left behind would show in the following round.
TEST(FlrigPeer, TheWorkerConnectsAndNeverLeavesFlrigKeyed) {
    keyed_carry() = false;
    Flrig flrig;
    ASSERT_EQ(flrig.error(), "");
    WorkerEnv env;
    env.retry_delay = 50ms;
    {
        auto cat = Cat::start(flrig_config(flrig.port()), env);
        ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }, 10s)) << cat.snapshot().message;
        EXPECT_EQ(cat.snapshot().message, "Collegato a FLRig · NONE");
        cat.send(cmd::Freq{14074000});
        EXPECT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 14074000u; }, 1s));
        cat.send(cmd::Ptt{true});
        ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
        EXPECT_EQ(flrig.ask("rig.get_ptt"), "1");
        // The worker is stopped while keyed, with no PTT off queued, so the unkeying has to come
        // from the stop itself.
        EXPECT_TRUE(cat.stop(2500ms));
        EXPECT_EQ(flrig.ask("rig.get_ptt"), "0") << "Stop unkeys";
    }
    {
        // The program's exit: PTT off queued, then the stop.
        auto cat = Cat::start(flrig_config(flrig.port()), env);
        ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }, 10s));
        cat.send(cmd::Ptt{true});
        ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
        // The stop follows without a wait, so the queued PTT off may not have run yet. Flrig must
        // end unkeyed either way.
        cat.send(cmd::Ptt{false});
        EXPECT_TRUE(cat.stop(EXIT_WAIT));
        EXPECT_EQ(flrig.ask("rig.get_ptt"), "0");
    }
    {
        // flrig stalls while keyed: the poll fails, the PTT off of the frame meets no link, and the worker
        // unkeys flrig as soon as it answers again.
        auto cat = Cat::start(flrig_config(flrig.port()), env);
        ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }, 10s));
        cat.send(cmd::Ptt{true});
        ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
        // The worker's peer is flrig, a child of the xvfb-run process that was started. Stopping
        // the wrapper's pid would leave flrig answering.
        const auto pid = flrig.flrig_pid();
        ASSERT_TRUE(pid);
        ::kill(*pid, SIGSTOP);
        // The poll asks for the frequency and the mode, 3 s each.
        EXPECT_TRUE(eventually([&] { return !cat.snapshot().connected; }, 9s)) << cat.snapshot().message;
        // Sent while flrig is frozen and the link is down. Flrig wakes still keyed, so the worker
        // has to remember that it owes an unkeying.
        cat.send(cmd::Ptt{false});
        ::kill(*pid, SIGCONT);
        EXPECT_TRUE(eventually([&] { return cat.snapshot().connected; }, 10s)) << cat.snapshot().message;
        // Asked of flrig and not of the snapshot, because a worker that merely forgot the keying
        // would also report that it is not transmitting.
        EXPECT_TRUE(eventually([&] { return flrig.ask("rig.get_ptt") == "0"; }, 2s));
        EXPECT_FALSE(cat.snapshot().transmitting);
        cat.stop(2500ms);
    }
}

TEST(FlrigPeer, NoFlrigIsReportedAtTheThirdAttempt) {
    // A port picked as free has no listener, so connections are refused quickly and the attempts
    // follow one another at the 10 ms retry delay.
    const std::uint16_t port = testing::free_port();
    WorkerEnv env;
    env.retry_delay = 10ms;
    auto cat = Cat::start(flrig_config(port), env);
    const std::string want =
        "Nessuna risposta da FLRig su 127.0.0.1:" + std::to_string(port) + " (nessuna connessione)";
    // Waits for the exact text, so whatever the earlier attempts report is passed over. The
    // address in it has lost the spaces of the configured host.
    EXPECT_TRUE(eventually([&] { return cat.snapshot().message == want; })) << cat.snapshot().message;
    cat.stop(1s);
}

}  // namespace
}  // namespace kyb_wom::cat
