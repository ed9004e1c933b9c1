// The radio worker with the HRD and DX Lab Commander links, against the stand-ins of those programs: the
// connection and its label, the give-up text, and the radio never left keyed.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cat/handle.hpp"
#include "cat/keyed.hpp"
#include "dx_support.hpp"
#include "hrd_support.hpp"

namespace kyb_wom::cat {
namespace {

using namespace std::chrono_literals;

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

std::uint16_t closed_port() {
    testing::BytePeer gone([](std::string&) { return std::vector<std::string>{}; });
    return gone.port();  // nothing listens there once the peer is gone
}

// One back end's stand-in as the worker tests see it.
struct Stand {
    virtual ~Stand() = default;
    virtual CatConfig config(std::uint16_t port) const = 0;
    virtual std::uint16_t port() const = 0;
    virtual std::string label() const = 0;
    virtual std::string give_up_name() const = 0;
    // Whether the stand-in's radio transmits now.
    std::atomic<bool> keyed{false};
    // The next poll closes the connection unanswered.
    std::atomic<bool> drop_at_poll{false};
    // Nothing is answered.
    std::atomic<bool> silent{false};
};

struct HrdStand : Stand {
    testing::HrdPeer peer{[this](const std::string& text) -> std::vector<std::string> {
        if (silent) return {};
        if (text.ends_with("get frequency") && drop_at_poll.exchange(false)) {
            peer.bytes().drop();
            return {};
        }
        if (text.ends_with("set button-select TX 1")) keyed = true;
        if (text.ends_with("set button-select TX 0")) keyed = false;
        return testing::plain_hrd(text);
    }};
    CatConfig config(std::uint16_t p) const override {
        CatConfig c;
        c.cat_backend = Backend::Hrd;
        c.cat_hrd_port = p;
        return c;
    }
    std::uint16_t port() const override { return peer.port(); }
    std::string label() const override { return "HRD · IC-7300"; }
    std::string give_up_name() const override { return "HRD"; }
};

struct DxStand : Stand {
    testing::DxPeer peer{[this](const std::string& name) -> std::vector<std::string> {
        if (silent) return {};
        if (name == "CmdGetFreq" && drop_at_poll.exchange(false)) {
            peer.bytes().drop();
            return {};
        }
        if (name == "CmdTX") keyed = true;
        if (name == "CmdRX") keyed = false;
        return testing::plain_dx(name);
    }};
    CatConfig config(std::uint16_t p) const override {
        CatConfig c;
        c.cat_backend = Backend::Dxlab;
        c.cat_dx_port = p;
        return c;
    }
    std::uint16_t port() const override { return peer.port(); }
    std::string label() const override { return "DX Lab Commander"; }
    std::string give_up_name() const override { return "Commander"; }
};

std::unique_ptr<Stand> make_stand(Backend b) {
    if (b == Backend::Hrd) return std::make_unique<HrdStand>();
    return std::make_unique<DxStand>();
}

struct BackendWorker : ::testing::TestWithParam<BackendValue> {
    void SetUp() override { keyed_carry() = false; }
    void TearDown() override { keyed_carry() = false; }
    static WorkerEnv fast() {
        WorkerEnv env;
        env.retry_delay = 10ms;
        return env;
    }
};

TEST_P(BackendWorker, ConnectsPollsKeysAndUnkeysAtStop) {
    auto stand = make_stand(GetParam());
    auto cat = Cat::start(stand->config(stand->port()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_EQ(cat.snapshot().message, "Collegato a " + stand->label());
    EXPECT_EQ(cat.snapshot().rig_label, stand->label());
    ASSERT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 14074000u; }));
    EXPECT_EQ(cat.snapshot().rig_mode, "USB");
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return cat.snapshot().transmitting && stand->keyed; }));
    EXPECT_TRUE(cat.stop(2s));
    EXPECT_FALSE(stand->keyed) << "the link's close unkeys the radio";
    EXPECT_EQ(cat.snapshot().message, "Radio scollegata");
}

TEST_P(BackendWorker, ALinkLostWhileKeyedIsUnkeyedOnReconnecting) {
    auto stand = make_stand(GetParam());
    auto cat = Cat::start(stand->config(stand->port()), fast());
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    cat.send(cmd::Ptt{true});
    ASSERT_TRUE(eventually([&] { return stand->keyed.load(); }));
    stand->drop_at_poll = true;
    ASSERT_TRUE(eventually([&] { return !cat.snapshot().connected; }));
    cat.send(cmd::Ptt{false});  // the frame's PTT off, while there is no link
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_TRUE(eventually([&] { return !stand->keyed; }));
    EXPECT_FALSE(cat.snapshot().transmitting);
    cat.stop(2s);
}

TEST_P(BackendWorker, TheThirdFailedAttemptIsReported) {
    auto stand = make_stand(GetParam());
    const std::uint16_t port = closed_port();
    auto cat = Cat::start(stand->config(port), fast());
    const std::string want = "Nessuna risposta da " + stand->give_up_name() + " su 127.0.0.1:" + std::to_string(port) +
                             " (connessione rifiutata)";
    ASSERT_TRUE(eventually([&] { return cat.snapshot().message == want; })) << cat.snapshot().message;
    EXPECT_TRUE(cat.snapshot().error);
    cat.stop(1s);
}

TEST_P(BackendWorker, StopDuringAPollOfASilentRadioEndsAtOnce) {
    auto stand = make_stand(GetParam());
    auto cat = Cat::start(stand->config(stand->port()));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    stand->silent = true;
    std::this_thread::sleep_for(1s);  // a poll is surely waiting for its answer now
    const auto t0 = Clock::now();
    EXPECT_TRUE(cat.stop(150ms));
    EXPECT_LT(Clock::now() - t0, 150ms);
}

INSTANTIATE_TEST_SUITE_P(HrdAndCommander, BackendWorker, ::testing::Values(BackendValue::Hrd, BackendValue::Dxlab),
                         [](const auto& info) { return std::string(Backend(info.param).name()); });

}  // namespace
}  // namespace kyb_wom::cat
