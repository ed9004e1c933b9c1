// Whole QSOs, period by period through the frame loop with the transmit audio playing into a private
// PulseAudio null sink: against the simulated band (answering a CQ, calling CQ, a WW-DIGI contest QSO) and, for
// Fox operation, against scripted hounds that answer what the streams send.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "support/headless.hpp"
#include "support/pulse_suite.hpp"
#include "util/messages.hpp"

namespace kyb_wom::app {
namespace {

namespace kt = kyb_wom::testing;

// 10 s into FT8 period 120 000 000, which starts at 08:00:00 UTC.
constexpr double START = 1'800'000'010.0;

struct WholeQso : kt::PulseSuite {
    platform::ScopedTestClock clock{START};
    kt::Headless gui;
    kt::FakeFrame frame;
    std::unique_ptr<KybApp> app;

    void SetUp() override {
        kt::PulseSuite::SetUp();
        if (HasFatalFailure()) return;
        // Nothing of an earlier test (settings, log) carries over.
        std::filesystem::remove_all(home().base());
        app = KybApp::create(std::nullopt, [](int) {});
        app->capture.reset();
        app->tx_device = kt::kPulseTxDevice;
        app->prompt_log = false;
        app->audio_source = 0;  // the simulated band
        app->gen_msgs();
    }
    void TearDown() override {
        app.reset();
        LIGHT = false;
    }

    double period_start(std::uint64_t p) const { return static_cast<double>(p) * app->period_len(); }
    void frames_until(double t, double step = 1.0) {
        while (clock.now() < t) {
            clock.advance(std::min(step, t - clock.now()));
            gui.frame(*app, frame);
        }
    }
    std::vector<sim::Decode> activity_decodes() const {
        std::vector<sim::Decode> out;
        for (const ActRow& r : app->activity)
            if (auto d = r.decode()) out.push_back(*d);
        return out;
    }
    // Whole frames up to one second into the next period.
    void next_period() { frames_until(period_start(app->slot + 1) + 1.0); }
    // Texts the station sent, oldest first, and texts decoded from one station.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const sim::Decode& d : app->rx_list)
            if (d.own) out.push_back(d.text);
        return out;
    }
    std::vector<std::string> heard_from(const std::string& call) const {
        std::vector<std::string> out;
        for (const sim::Decode& d : activity_decodes())
            if (util::sender(d.text) == call && util::addressee(d.text) == "Q1KMN") out.push_back(d.text);
        return out;
    }
    // A CQ of the last period worth answering: a strong simulated station not tried before.
    std::optional<sim::Decode> fresh_cq(const std::vector<std::string>& tried) const {
        for (const sim::Decode& d : activity_decodes()) {
            const auto cq = util::cq_caller(d.text);
            if (!cq || d.period + 1 != app->slot || d.snr < -15) continue;
            if (std::find(tried.begin(), tried.end(), cq->first) == tried.end()) return d;
        }
        return std::nullopt;
    }
    static bool contains(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    const LogEntry* logged(const std::string& call) const {
        for (const LogEntry& e : app->log)
            if (e.call == call) return &e;
        return nullptr;
    }

    std::string partner_grid;

    // Answers simulated CQs by double-click until one QSO has been logged and the station is done with it.
    std::string work_a_simulated_cq() {
        std::vector<std::string> tried;
        for (int period = 0; period < 60; ++period) {
            next_period();
            if (!app->dx_call.empty()) continue;
            auto cq = fresh_cq(tried);
            if (!cq) continue;
            const auto [partner, grid] = *util::cq_caller(cq->text);
            partner_grid = grid;
            tried.push_back(partner);
            app->on_double_click(*cq);
            for (int k = 0; k < 8 && !(logged(partner) && !app->tx_enabled); ++k) next_period();
            if (logged(partner) && !app->tx_enabled) return partner;
            app->tx_enabled = false;  // no answer: try another station
            app->finish_qso("");
        }
        return "";
    }
};

TEST_F(WholeQso, DoubleClickOnASimulatedCqLeadsToALoggedQsoAndBackToCq) {
    const std::string partner = work_a_simulated_cq();
    ASSERT_FALSE(partner.empty()) << "no simulated station completed a QSO";
    const LogEntry& e = *logged(partner);
    ASSERT_EQ(app->log.size(), 1u);

    // Tx1, then R and the report after the partner's report, then 73 after its RR73.
    const auto mine = sent();
    const auto theirs = heard_from(partner);
    EXPECT_TRUE(contains(mine, partner + " Q1KMN JN35"));
    EXPECT_TRUE(contains(mine, partner + " Q1KMN R" + e.rst_sent)) << "the report logged is the one sent";
    EXPECT_EQ(mine.back(), partner + " Q1KMN 73");
    EXPECT_TRUE(contains(theirs, "Q1KMN " + partner + " " + e.rst_rcvd)) << "the report logged is the one received";
    EXPECT_TRUE(contains(theirs, "Q1KMN " + partner + " RR73"));
    EXPECT_EQ(e.grid, partner_grid) << "the locator of its CQ";
    EXPECT_EQ(e.band, "20 m");
    EXPECT_EQ(e.mode, "FT8");
    EXPECT_LT(e.time_on, e.time_off);

    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_EQ(app->tx_msgs[5], "CQ Q1KMN JN35");
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_EQ(app->worked_status(partner), 2);
}

TEST_F(WholeQso, CallingCqGetsAnsweredCompletesAndCallsCqAgain) {
    app->tx_parity = (app->slot + 1) % 2;
    app->tx_enabled = true;
    app->tx_watchdog_min = 0;
    for (int period = 0; period < 40 && app->log.empty(); ++period) next_period();
    ASSERT_EQ(app->log.size(), 1u) << "nobody answered the CQ";
    const LogEntry e = app->log[0];
    const auto theirs = heard_from(e.call);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(theirs.front().substr(0, 6 + e.call.size()), "Q1KMN " + e.call) << theirs.front();
    EXPECT_TRUE(contains(sent(), e.call + " Q1KMN " + e.rst_sent));
    EXPECT_TRUE(contains(theirs, "Q1KMN " + e.call + " R" + e.rst_rcvd));
    EXPECT_EQ(sent().back(), e.call + " Q1KMN RR73");
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_TRUE(app->tx_enabled);

    // A repeat of its R and report (our RR73 missed) gets RR73 again and only refreshes the entry; then the
    // station calls CQ again.
    for (int period = 0; period < 8 && sent().back() != "CQ Q1KMN JN35"; ++period) next_period();
    EXPECT_EQ(sent().back(), "CQ Q1KMN JN35");
    EXPECT_EQ(app->log.size(), 1u);
}

TEST_F(WholeQso, WwDigiQsoExchangesLocatorsAndIsLoggedAsAContestQso) {
    app->set_contest(contest::Contest::WW_DIGI);
    const std::string partner = work_a_simulated_cq();
    ASSERT_FALSE(partner.empty()) << "no simulated contest station completed a QSO";
    const LogEntry& e = *logged(partner);
    EXPECT_EQ(e.contest, "WW-DIGI");
    EXPECT_EQ(e.exch_sent, "JN35");
    EXPECT_EQ(e.exch_rcvd.size(), 4u);
    EXPECT_EQ(e.exch_rcvd, e.grid.substr(0, 4));
    EXPECT_TRUE(contains(heard_from(partner), "Q1KMN " + partner + " R " + e.grid)) << "its R and exchange";
    EXPECT_EQ(sent().back(), partner + " Q1KMN RR73");
    EXPECT_EQ(app->contest_state.rr73_call, partner);
    EXPECT_EQ(app->contest_state.score.qsos, 1u);
}

// Hounds that call the Fox and answer what its streams say to them.
struct Hounds {
    struct One {
        std::string call;
        std::string grid;
        int state = 0;      // 0 calling, 1 got a report, 2 got RR73
        bool deaf = false;  // misses the first RR73 and repeats its R and report once
    };
    std::vector<One> hounds;

    // What the hounds send after hearing the Fox's streams.
    std::vector<sim::Decode> answer(const std::vector<std::string>& streams, std::uint64_t period) {
        std::vector<sim::Decode> out;
        float freq = 400.0f;
        for (One& h : hounds) {
            for (const std::string& s : streams) {
                const bool rr73 = s.starts_with(h.call + " RR73") || s == h.call + " Q1KMN RR73";
                const bool report = s.find(h.call + " Q1KMN ") != std::string::npos ||
                                    s.find("; " + h.call + " <Q1KMN> ") != std::string::npos;
                if (rr73 && h.state == 1) {
                    if (h.deaf) {
                        h.deaf = false;
                    } else {
                        h.state = 2;
                    }
                } else if (report && !rr73 && h.state == 0) {
                    h.state = 1;
                }
            }
            if (h.state == 0) out.push_back({"", "Q1KMN " + h.call + " " + h.grid, period, -8, 0.1f, freq, false});
            if (h.state == 1) out.push_back({"", "Q1KMN " + h.call + " R-08", period, -8, 0.1f, freq, false});
            freq += 50.0f;
        }
        return out;
    }
};

TEST_F(WholeQso, FoxRunWithThreeStreamsLogsEveryHoundOnce) {
    app->audio_source = 2;
    app->example_call.clear();  // the Fox station uses the example call as its own
    app->fh_mode = 1;
    app->fox_streams = 3;
    app->tx_freq = 1000.0f;
    app->tx_parity = (app->slot + 1) % 2;
    app->tx_enabled = true;
    Hounds hounds{
        {{"QA1AA", "JO40"}, {"QB1BB", "JO62"}, {"QC1CC", "JN45", 0, true}, {"QD1DD", "EM79"}, {"QE1EE", "PM95"}}};
    std::size_t widest = 0;
    for (int period = 0; period < 24; ++period) {
        next_period();
        const std::uint64_t p = app->slot;
        if (p % 2 == app->tx_parity) {
            widest = std::max(widest, app->multi_plan.size());
            if (app->multi_plan.size() == 3) {
                EXPECT_EQ(app->multi_plan[1].second, 1060.0f);
                EXPECT_EQ(app->multi_plan[2].second, 1120.0f);
            }
            continue;
        }
        // A hound period: the hounds answer what the Fox sent in the period before, decoded late in this one.
        std::vector<std::string> streams;
        for (const sim::Decode& d : app->rx_list)
            if (d.own && d.period + 1 == p) streams.push_back(d.text);
        frames_until(period_start(p) + 13.5);
        app->add_decodes(hounds.answer(streams, p), p, false);
    }
    EXPECT_EQ(widest, 3u);
    std::map<std::string, int> entries;
    for (const LogEntry& e : app->log) {
        ++entries[e.call];
        EXPECT_EQ(e.comment, "Fox");
        EXPECT_EQ(e.rst_rcvd, "-08");
        EXPECT_EQ(e.rst_sent, "-08");
    }
    EXPECT_EQ(entries,
              (std::map<std::string, int>{{"QA1AA", 1}, {"QB1BB", 1}, {"QC1CC", 1}, {"QD1DD", 1}, {"QE1EE", 1}}));
    for (const auto& h : hounds.hounds) EXPECT_EQ(h.state, 2) << h.call;
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_EQ(app->multi_plan, (std::vector<std::pair<std::string, float>>{{"CQ Q1KMN JN35", 1000.0f}}));
}

}  // namespace
}  // namespace kyb_wom::app
