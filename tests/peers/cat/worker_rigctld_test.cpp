// The radio worker with hamlib's real rigctld: started by the worker itself, and as a running dummy radio.

#include <gtest/gtest.h>

#include "cat/cat.hpp"
#include "cat/keyed.hpp"
#include "peers/cat/rigctld_support.hpp"

namespace kyb_wom::cat {
namespace {

using namespace std::chrono_literals;
using testing::DummyRig;

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

TEST(RigctldWorker, StartsItsOwnRigctldAndEndsIt) {
    CatConfig c;
    c.cat_enabled = true;
    c.cat_port = testing::free_port();
    auto cat = Cat::start(c);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; })) << cat.snapshot().message;
    EXPECT_EQ(cat.snapshot().message, "Collegato a Hamlib Dummy");
    cat.send(cmd::Freq{7074000});
    EXPECT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 7074000u; }, 1s));
    EXPECT_TRUE(cat.stop(2500ms));
    EXPECT_EQ(cat.snapshot().message, "Radio scollegata");
    EXPECT_FALSE(testing::ask(c.cat_port, "f")) << "rigctld has ended";
}

TEST(RigctldWorker, ARigctldThatEndsIsReportedWithItsExitCode) {
    CatConfig c;
    c.cat_enabled = true;
    c.cat_model = 999999;
    c.cat_serial = "COM3";
    c.cat_port = testing::free_port();
    auto cat = Cat::start(c);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().error; }));
    EXPECT_EQ(cat.snapshot().message, "rigctld si è chiuso (codice 2): controlla modello, porta COM3 e velocità");
    EXPECT_TRUE(cat.stop(100ms));
}

TEST(RigctldWorker, PttOffLostToAStalledRigctldIsSentAgainWhenItWakes) {
    keyed_carry() = false;
    DummyRig rig;
    CatConfig c;
    c.cat_enabled = true;
    c.cat_backend = Backend::HamlibNet;
    c.cat_port = rig.port();
    c.cat_ptt_method = PttMethod::Cat;
    WorkerEnv env;
    env.retry_delay = 50ms;
    auto cat = Cat::start(c, env);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting; }));
    EXPECT_EQ(rig.ask("t"), "1");

    ::kill(static_cast<pid_t>(rig.pid()), SIGSTOP);
    cat.send(cmd::Ptt{false});
    ASSERT_TRUE(eventually([&] { return !cat.snapshot().connected; }, 5s)) << "the PTT off timed out";
    ::kill(static_cast<pid_t>(rig.pid()), SIGCONT);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_TRUE(eventually([&] { return rig.ask("t") == "0"; }, 2s));
    EXPECT_FALSE(cat.snapshot().transmitting);
}

TEST(RigctldWorker, CommandToAcceptedLatency) {
    DummyRig rig;
    CatConfig c;
    c.cat_enabled = true;
    c.cat_backend = Backend::HamlibNet;
    c.cat_port = rig.port();
    auto cat = Cat::start(c);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    // Not a timing assertion: a wait far beyond the measured latency only catches a worker that sleeps
    // instead of waiting on its queue.
    for (std::uint64_t hz : {7074000u, 14074000u}) {
        cat.send(cmd::Freq{hz});
        EXPECT_TRUE(eventually([&] { return cat.snapshot().dial_hz == hz; }, 600ms));
    }
}

}  // namespace
}  // namespace kyb_wom::cat
