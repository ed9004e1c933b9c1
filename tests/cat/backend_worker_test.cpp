// The radio worker with the HRD, DX Lab Commander and OmniRig links, against the stand-ins of those programs:
// the connection and its label, the give-up text, and the radio never left keyed.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cat/handle.hpp"
#include "cat/keyed.hpp"
#include "dx_support.hpp"
#include "hrd_support.hpp"
#include "omni_support.hpp"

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
    virtual CatConfig config() const = 0;
    virtual WorkerEnv env(WorkerEnv base) const { return base; }
    virtual std::string label() const = 0;
    virtual bool keyed() const { return keyed_; }
    // Makes the stand-in unreachable; the give-up text the worker shows then.
    virtual std::string break_it() = 0;
    virtual void drop_at_poll() { drop_at_poll_ = true; }
    // Nothing is answered any more.
    virtual void fall_silent() { silent_ = true; }

protected:
    std::atomic<bool> keyed_{false};
    std::atomic<bool> drop_at_poll_{false};
    std::atomic<bool> silent_{false};
    std::optional<std::uint16_t> broken_port_;
};

struct HrdStand : Stand {
    testing::HrdPeer peer{[this](const std::string& text) -> std::vector<std::string> {
        if (silent_) return {};
        if (text.ends_with("get frequency") && drop_at_poll_.exchange(false)) {
            peer.bytes().drop();
            return {};
        }
        if (text.ends_with("set button-select TX 1")) keyed_ = true;
        if (text.ends_with("set button-select TX 0")) keyed_ = false;
        return testing::plain_hrd(text);
    }};
    CatConfig config() const override {
        CatConfig c;
        c.cat_backend = Backend::Hrd;
        c.cat_hrd_port = broken_port_.value_or(peer.port());
        return c;
    }
    std::string label() const override { return "HRD · IC-7300"; }
    std::string break_it() override {
        broken_port_ = closed_port();
        return "Nessuna risposta da HRD su 127.0.0.1:" + std::to_string(*broken_port_) + " (connessione rifiutata)";
    }
};

struct DxStand : Stand {
    testing::DxPeer peer{[this](const std::string& name) -> std::vector<std::string> {
        if (silent_) return {};
        if (name == "CmdGetFreq" && drop_at_poll_.exchange(false)) {
            peer.bytes().drop();
            return {};
        }
        if (name == "CmdTX") keyed_ = true;
        if (name == "CmdRX") keyed_ = false;
        return testing::plain_dx(name);
    }};
    CatConfig config() const override {
        CatConfig c;
        c.cat_backend = Backend::Dxlab;
        c.cat_dx_port = broken_port_.value_or(peer.port());
        return c;
    }
    std::string label() const override { return "DX Lab Commander"; }
    std::string break_it() override {
        broken_port_ = closed_port();
        return "Nessuna risposta da Commander su 127.0.0.1:" + std::to_string(*broken_port_) +
               " (connessione rifiutata)";
    }
};

struct OmniStand : Stand {
    testing::FakePowerShell ps;
    CatConfig config() const override {
        CatConfig c;
        c.cat_backend = Backend::Omnirig1;
        return c;
    }
    WorkerEnv env(WorkerEnv base) const override {
        base.own_dir = ps.own_dir();
        return base;
    }
    std::string label() const override { return "OmniRig · IC-7300"; }
    bool keyed() const override { return ps.keyed(); }
    std::string break_it() override {
        ::unsetenv("SystemRoot");
        return "Nessuna risposta da OmniRig 1 (PowerShell non trovato)";
    }
    void drop_at_poll() override { ps.write("drop", ""); }
    void fall_silent() override { ps.write("silent", ""); }
};

std::unique_ptr<Stand> make_stand(Backend b) {
    if (b == Backend::Hrd) return std::make_unique<HrdStand>();
    if (b == Backend::Dxlab) return std::make_unique<DxStand>();
    return std::make_unique<OmniStand>();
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
    auto cat = Cat::start(stand->config(), stand->env({}));
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_EQ(cat.snapshot().message, "Collegato a " + stand->label());
    EXPECT_EQ(cat.snapshot().rig_label, stand->label());
    ASSERT_TRUE(eventually([&] { return cat.snapshot().dial_hz == 14074000u; }));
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
    cat.send(cmd::Ptt{false});  // the frame's PTT off, while there is no link
    ASSERT_TRUE(eventually([&] { return cat.snapshot().connected; }));
    EXPECT_TRUE(eventually([&] { return !stand->keyed(); }));
    EXPECT_FALSE(cat.snapshot().transmitting);
    cat.stop(2s);
}

TEST_P(BackendWorker, TheThirdFailedAttemptIsReported) {
    auto stand = make_stand(GetParam());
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
    EXPECT_TRUE(cat.stop(150ms));
    EXPECT_LT(Clock::now() - t0, 150ms);
}

INSTANTIATE_TEST_SUITE_P(Links, BackendWorker,
                         ::testing::Values(BackendValue::Hrd, BackendValue::Dxlab, BackendValue::Omnirig1),
                         [](const auto& info) { return std::string(Backend(info.param).key()); });

}  // namespace
}  // namespace kyb_wom::cat
