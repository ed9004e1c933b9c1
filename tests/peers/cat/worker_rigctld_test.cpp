// The radio worker with hamlib's real rigctld: started by the worker itself, and as a running dummy radio.

#include <gtest/gtest.h>

#include <algorithm>

#include "cat/cat.hpp"
#include "cat/hamlib.hpp"
#include "cat/keyed.hpp"
#include "peers/cat/rigctld_support.hpp"

namespace kyb_wom::cat {
namespace {

using namespace std::chrono_literals;
using testing::DummyRig;

// Runs the Cat worker against live rigctld processes, one started by the worker and others by
// DummyRig, and checks the model list of the installed hamlib. Commands go in through send() and
// their effect is polled from snapshot(), while rig.ask() gives rigctld's own view over a separate
// connection. This helper tests the condition once more after the limit, so an effect that arrives
// during the last 10 ms sleep still counts. Its 10 s default leaves room for a process to start.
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
    // ask() makes five attempts with 20 ms pauses before giving up, so a single dropped connection
    // cannot pass for an ended rigctld.
    EXPECT_FALSE(testing::ask(c.cat_port, "f")) << "rigctld has ended";
}

TEST(RigctldWorker, ARigctldThatEndsIsReportedWithItsExitCode) {
    CatConfig c;
    c.cat_enabled = true;
    // Hamlib has no model with this number, so rigctld exits by itself with code 2. The serial
    // name is set only to be found again in the message.
    c.cat_model = 999999;
    c.cat_serial = "COM3";
    c.cat_port = testing::free_port();
    auto cat = Cat::start(c);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().error; }));
    EXPECT_EQ(cat.snapshot().message, "rigctld si è chiuso (codice 2): controlla modello, porta COM3 e velocità");
    EXPECT_TRUE(cat.stop(100ms));
}

// Keys the radio, freezes rigctld so that the PTT off gets no answer, then wakes it. The test
// sends PTT off only once, so any repeat comes from the worker.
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
    // The stopped process keeps its sockets open, so the command fails by timing out and not by a
    // refused connection. Rigctld cannot be asked anything until it is continued.
    cat.send(cmd::Ptt{false});
    ASSERT_TRUE(eventually([&] { return !cat.snapshot().connected; }, 5s)) << "the PTT off timed out";
    ::kill(static_cast<pid_t>(rig.pid()), SIGCONT);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    // Reconnecting alone does not prove the release: the dummy radio keeps its PTT state through
    // the stall, so only its own answer shows that the off arrived.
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
        // The two frequencies differ, so the second wait cannot be satisfied by the value left
        // from the first.
        cat.send(cmd::Freq{hz});
        EXPECT_TRUE(eventually([&] { return cat.snapshot().dial_hz == hz; }, 600ms));
    }
}

// The model list of the rigctl installed beside rigctld, read as the radio tab reads it.
TEST(RigctlModels, TheInstalledHamlibsListHasTheMakersAndModelsOnly) {
    const auto dir = hamlib_dir();
    ASSERT_TRUE(dir) << "hamlib (libhamlib-utils) is missing";
    const auto models = list_models(dir);
    ASSERT_TRUE(models.ok()) << models.error();
    // A coarse lower bound: a parser that dropped most rows would fail here, while the count may
    // still vary with the installed hamlib.
    ASSERT_GT(models->size(), 200u);
    EXPECT_EQ(models->front(), (RigModel{DUMMY_MODEL, "Hamlib Dummy"}));
    for (const RigModel& known :
         {RigModel{2, "Hamlib NET rigctl"}, RigModel{3073, "Icom IC-7300"}, RigModel{1035, "Yaesu FT-991"}})
        EXPECT_NE(std::find(models->begin(), models->end(), known), models->end()) << known.name;
    // The last pattern, two spaces, catches column padding. A name such as "Hamlib Dummy" holds
    // single spaces, so a double one means that the cut between columns went wrong.
    for (const RigModel& m : *models) {
        EXPECT_GT(m.id, 0) << m.name;
        EXPECT_FALSE(m.name.empty()) << m.id;
        // Version, status and macro name are left out.
        for (const char* column : {"RIG_MODEL", "Stable", "Beta", "Alpha", "Untested", "  "})
            EXPECT_EQ(m.name.find(column), std::string::npos) << m.id << " " << m.name;
    }
}

}  // namespace
}  // namespace kyb_wom::cat
