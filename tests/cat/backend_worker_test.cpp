// The radio worker with the HRD, DX Lab Commander and OmniRig links, against the stand-ins of those programs:
// the connection and its label, the give-up text, and the radio never left keyed.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cat/handle.hpp"
#include "cat/keyed.hpp"
#include "cat/stands.hpp"
#include "support/eventually.hpp"

namespace kyb_wom::cat {
namespace {

using testing::eventually;
using testing::make_stand;
using testing::Stand;

using namespace std::chrono_literals;

struct BackendWorker : ::testing::TestWithParam<BackendValue> {
    void SetUp() override { keyed_carry() = false; }
    void TearDown() override { keyed_carry() = false; }
    static WorkerEnv fast() {
        WorkerEnv env;
        // A short retry delay lets the tests that lose or never get a link go through several
        // attempts quickly.
        env.retry_delay = 10ms;
        return env;
    }
};

TEST_P(BackendWorker, ConnectsPollsKeysAndUnkeysAtStop) {
    auto stand = make_stand(GetParam());
    auto cat = Cat::start(stand->config(), stand->env({}));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_EQ(cat.snapshot().message, "Collegato a " + stand->label());
    EXPECT_EQ(cat.snapshot().rig_label, stand->label());
    ASSERT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 14074000u; }));
    // Read without waiting: the mode has to be published no later than the frequency awaited
    // above.
    EXPECT_EQ(cat.snapshot().rig_mode, "USB");
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting && stand->keyed(); }));
    EXPECT_TRUE(cat.stop(2s));
    EXPECT_TRUE(eventually([&] { return !stand->keyed(); }, 1s)) << "the link's close unkeys the radio";
    EXPECT_EQ(cat.snapshot().message, "Radio scollegata");
}

TEST_P(BackendWorker, ALinkLostWhileKeyedIsUnkeyedOnReconnecting) {
    auto stand = make_stand(GetParam());
    auto cat = Cat::start(stand->config(), stand->env(fast()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return stand->keyed(); }));
    stand->drop_at_poll();
    ASSERT_TRUE(eventually([&] { return !cat.snapshot().connected; }));
    // With the link down this cannot reach the radio, which is still keyed. The worker has to
    // unkey it itself once it is connected again.
    cat.send(cmd::Ptt{false});  // the frame's PTT off, while there is no link
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_TRUE(eventually([&] { return !stand->keyed(); }));
    EXPECT_FALSE(cat.snapshot().transmitting);
    cat.stop(2s);
}

TEST_P(BackendWorker, TheThirdFailedAttemptIsReported) {
    auto stand = make_stand(GetParam());
    // Broken before the start, so that the very first attempt already fails; the call returns the
    // text expected for this link.
    const std::string want = stand->break_it();
    auto cat = Cat::start(stand->config(), stand->env(fast()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().message == want; })) << cat.snapshot().message;
    EXPECT_TRUE(cat.snapshot().error);
    cat.stop(1s);
}

TEST_P(BackendWorker, StopDuringAPollOfASilentRadioEndsAtOnce) {
    auto stand = make_stand(GetParam());
    auto cat = Cat::start(stand->config(), stand->env({}));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    stand->fall_silent();
    std::this_thread::sleep_for(1s);  // a poll is surely waiting for its answer now
    const auto t0 = Clock::now();
    // True means the worker ended within the limit, so the stop must wake the pending read instead
    // of letting it time out.
    EXPECT_TRUE(cat.stop(150ms));
    EXPECT_LT(Clock::now() - t0, 150ms);
}

// Runs once with its own HRD peer, not once per link. GetParam must not be called here, as a
// TEST_F has no parameter.
TEST_F(BackendWorker, KeyingAnHrdRadioWithoutATransmitButtonIsToldAsNotKeyed) {
    testing::HrdPeer peer([](const std::string& text) -> std::vector<std::string> {
        if (text.ends_with("get buttons")) return {testing::hrd_reply("Tune, Split")};
        return testing::plain_hrd(text);
    });
    CatConfig c;
    c.cat_backend = Backend::Hrd;
    c.cat_hrd_port = peer.port();
    auto cat = Cat::start(c);
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    // The refusal count is awaited because transmitting is also false before the command has been
    // handled.
    ASSERT_TRUE(eventually([&] { return cat.snapshot().ptt_refusals == 1; }));
    EXPECT_EQ(cat.snapshot().message, "HRD: nessun pulsante TX trovato per il PTT");
    EXPECT_FALSE(cat.snapshot().transmitting);
    cat.send(cmd::Ptt{false});
    EXPECT_TRUE(cat.stop(EXIT_WAIT));
    EXPECT_FALSE(keyed_carry().load()) << "a radio that could not be keyed is not counted as keyed";
}

// The last argument turns each link's key into the test name suffix, which must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Links, BackendWorker,
                         ::testing::Values(BackendValue::Hrd, BackendValue::Dxlab, BackendValue::Omnirig1),
                         [](const auto& info) { return std::string(Backend(info.param).key()); });

}  // namespace
}  // namespace kyb_wom::cat
