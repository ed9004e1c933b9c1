// The multi-stream queue and what the displays read about other stations: the queue's update from a message,
// the stations being served, the current DX, new countries and the DT of a station's latest decode.
#include <gtest/gtest.h>

#include "app/engine/engine_rules.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

// The QueueUpdate tests feed decoded texts to queue_update over a local vector and check both its
// return value and the stored Hound entries. The Focus tests set the engine's fields directly,
// then read back what the displays would show, without running a frame themselves. Most of them
// step through several states on one engine, so each step builds on the fields left by the one
// before. NOW is the time handed to queue_update and expected in queued_at.
constexpr double NOW = 1000.0;

TEST(QueueUpdate, LocatorAndReportMessagesQueueNewStationsAndRefreshKnownOnes) {
    std::vector<Hound> q;
    EXPECT_TRUE(queue_update(q, decode_of("Q1KMN QH2EV JO62", 1000, -5), NOW));
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Hound{"QH2EV", "JO62", "", "", NOW, -5, Hound::Waiting, 0}));
    // A repeated call returns false yet still refreshes the level. The entry keeps its first
    // queued_at although NOW + 15 is passed, so a station calling again does not lose its place in
    // time.
    EXPECT_FALSE(queue_update(q, decode_of("Q1KMN QH2EV JO62", 1000, -1), NOW + 15));
    EXPECT_EQ(q[0].snr, -1);
    EXPECT_EQ(q[0].queued_at, NOW);

    // A report from a known station is stored in their_report, but the result stays false because
    // neither a new entry nor a new state comes of it.
    EXPECT_FALSE(queue_update(q, decode_of("Q1KMN QH2EV -12"), NOW));
    EXPECT_EQ(q[0].their_report, "-12");
    EXPECT_TRUE(queue_update(q, decode_of("Q1KMN Q4NHJ -12", 1000, -3), NOW));
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1], (Hound{"Q4NHJ", "", "", "-12", NOW, -3, Hound::Waiting, 0}));
}

TEST(QueueUpdate, RAndReportAcknowledgesOnce) {
    std::vector<Hound> q;
    EXPECT_TRUE(queue_update(q, decode_of("Q1KMN <QV6KWRM> R-03", 1000, -7), NOW));
    ASSERT_EQ(q.size(), 1u);
    // The station was not queued before, yet it enters as Acknowledged with one send counted. Its
    // call is stored without the angle brackets, and its level of -7 gives our report -08.
    EXPECT_EQ(q[0], (Hound{"QV6KWRM", "", "-08", "-03", NOW, -7, Hound::Acknowledged, 1}));
    EXPECT_FALSE(queue_update(q, decode_of("Q1KMN <QV6KWRM> R-03", 1000, -7), NOW));

    // The same message from a station already Answered moves that entry on and returns true, since
    // the state changes.
    q.push_back(Hound{"QH2EV", "JO62", "-10", "", NOW, -9, Hound::Answered, 1});
    EXPECT_TRUE(queue_update(q, decode_of("Q1KMN QH2EV R-05"), NOW));
    EXPECT_EQ(q[1].state, Hound::Acknowledged);
    EXPECT_EQ(q[1].their_report, "-05");
}

TEST(QueueUpdate, CqAcknowledgementsAndTextsWithoutSenderChangeNothing) {
    // The sender is already queued as Answered, so a wrong reaction to its RR73, 73 or RRR would
    // show up in the comparison of the whole vector.
    std::vector<Hound> q{Hound{"QH2EV", "", "-10", "", NOW, -9, Hound::Answered, 1}};
    const auto before = q;
    for (const char* text : {"Q1KMN QH2EV RR73", "Q1KMN QH2EV 73", "Q1KMN QH2EV RRR", "CQ QH2EV JO62", "TNX 73 GL", ""})
        EXPECT_FALSE(queue_update(q, decode_of(text), NOW)) << text;
    EXPECT_EQ(q, before);
}

TEST(ReportValue, EvenWithinThirtyForTheQueueUpToThirtyTwoForTheDoubleReply) {
    // Columns are the level, the queue's report and the caller's report. Odd levels go down to the
    // even number below, so -7 becomes -8 and 29 becomes 28; then the limits apply, and 35 ends at
    // 30 for the queue but 32 for a caller.
    const std::tuple<std::int32_t, std::int32_t, std::int32_t> cases[] = {
        {35, 30, 32}, {-1, -2, -2}, {-35, -30, -30}, {-7, -8, -8}, {0, 0, 0}, {29, 28, 28}, {31, 30, 30},
    };
    for (const auto& [snr, hound, caller] : cases) {
        EXPECT_EQ(hound_report_value(snr), hound) << snr;
        EXPECT_EQ(caller_report_value(snr), caller) << snr;
    }
}

using Focus = EngineTest;

TEST_F(Focus, PlanStreamsNameTheStationsServedSkippingCqAndCompletedParts) {
    app->fh_mode = 1;
    app->hounds = {Hound{"QH2EV", "JO62", "-08", "-11", NOW, -7, Hound::Answered, 1}};
    app->multi_plan = {{"Q4NHJ RR73; QH2EV <Q1KMN> -08", 1500.0f}, {"CQ Q1KMN JN35", 1560.0f}};
    using Row = std::array<std::string, 4>;
    // Q4NHJ is left out because its half of the combined text is only the closing RR73. QH2EV
    // takes its locator and both reports from its queue entry, not from the text.
    EXPECT_EQ(app->multi_focus(), (std::vector<Row>{{"QH2EV", "JO62", "-08", "-11"}}));

    // A station in the plan but not in the queue still gets a row, with blanks: the -12 in the
    // text is not read back.
    app->multi_plan = {{"QB1TMW Q1KMN -12", 1500.0f}};
    EXPECT_EQ(app->multi_focus(), (std::vector<Row>{{"QB1TMW", "", "", ""}}));

    // Without a plan the entries being worked are shown.
    app->multi_plan.clear();
    app->hounds.push_back(Hound{"Q4NHJ", "", "", "", NOW, -3, Hound::Waiting, 0});
    app->hounds.push_back(Hound{"Q9EZ", "EM79", "+02", "-01", NOW, 3, Hound::Acknowledged, 1});
    EXPECT_EQ(app->multi_focus(), (std::vector<Row>{{"QH2EV", "JO62", "-08", "-11"}, {"Q9EZ", "EM79", "+02", "-01"}}));

    app->fh_mode = 0;
    EXPECT_TRUE(app->multi_focus().empty()) << "normal operation without the double reply";
    app->double_reply = true;
    EXPECT_EQ(app->multi_focus().size(), 2u);
    app->contest = contest::to_byte(contest::Contest::WW_DIGI);
    EXPECT_TRUE(app->multi_focus().empty()) << "no double reply in a contest";
}

TEST_F(Focus, MultiReplanListsTheStreamTexts) {
    // Only the texts come back, in plan order; the frequencies are dropped.
    app->multi_plan = {{"A", 1.0f}, {"B", 2.0f}};
    EXPECT_EQ(app->multi_replan(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Focus, ShownDxPrefersTheQsoBeingAnnouncedThenTheDraftThenTheServedStation) {
    app->dx_call = "QF2RTW";
    app->dx_grid = "JO62";
    app->report_snr = 45;
    app->tx_sel = 1;
    using Dx = std::array<std::string, 3>;
    // The level of 45 is shown as +30, the limit the message texts use too.
    EXPECT_EQ(app->shown_dx(), (Dx{"QF2RTW", "JO62", "+30"}));

    app->fh_mode = 1;
    // With the CQ message selected in this mode, the first of the two answered entries is shown
    // instead of dx_call.
    app->tx_sel = 5;
    app->hounds = {Hound{"QH2EV", "JO62", "-08", "", NOW, -7, Hound::Answered, 1},
                   Hound{"Q4NHJ", "JO40", "-02", "", NOW, -1, Hound::Answered, 1}};
    EXPECT_EQ(app->shown_dx(), (Dx{"QH2EV", "JO62", "-08"}));
    app->hounds.clear();
    EXPECT_EQ(app->shown_dx(), (Dx{"QF2RTW", "JO62", "+30"}));

    LogEntry draft;
    draft.call = "Q9EZ";
    draft.grid = "EM79";
    draft.rst_sent = "-04";
    app->log_draft = draft;
    EXPECT_EQ(app->shown_dx(), (Dx{"Q9EZ", "EM79", "-04"}));
    LogEntry held = draft;
    held.call = "QB1TMW";
    // The held entry copies the draft's locator and report, so the changed call alone shows that
    // it comes before the draft.
    app->udp_log_held = HeldLog{held, 0.0, false, 0.0};
    EXPECT_EQ(app->shown_dx(), (Dx{"QB1TMW", "EM79", "-04"}));
}

TEST_F(Focus, CountryNewsByBand) {
    app->band = 5;  // 20 m
    EXPECT_EQ(app->country_news("QF2RTW"), 0) << "no country";
    // The result is 2 for a country not worked at all, 1 for one worked only on other bands, and 0
    // when there is nothing new or no country is found.
    EXPECT_EQ(app->country_news("DL1ABC"), 2);
    app->worked_countries["Germania"] = {"40m"};
    // A lower-case call with another prefix still resolves to the same country, which so far has
    // only 40m.
    EXPECT_EQ(app->country_news("dk7xy"), 1);
    app->band = 3;  // 40 m
    EXPECT_EQ(app->country_news("DL1ABC"), 0);
}

TEST_F(Focus, LastDtLooksAtTheNewestFourHundredRowsOnly) {
    app->activity.clear();  // start-up may have written a notice row
    app->activity.push_back(ActRow{decode_of("CQ QF2RTW JO62", 1000, -5, 0.7f)});
    // The wanted row plus 398 fillers, a notice and an own row make 401, so notice and own rows
    // count towards the limit as well.
    for (int i = 0; i < 398; ++i) app->activity.push_back(ActRow{decode_of("CQ QH2EV JO62", 900, -5, 0.1f)});
    app->activity.push_back(ActRow{std::string("08:00:00  ·  20 m  ·  FT8")});
    sim::Decode own = decode_of("QF2RTW Q1KMN -05");
    own.own = true;
    app->activity.push_back(ActRow{own});
    EXPECT_EQ(app->last_dt_of("QF2RTW"), std::nullopt) << "401 rows back";
    // Removing one filler, not the wanted row at index 0, brings that row to exactly 400 back.
    app->activity.erase(app->activity.begin() + 1);
    EXPECT_EQ(app->last_dt_of("QF2RTW"), 0.7f);
    app->activity.push_back(ActRow{decode_of("Q1KMN QF2RTW R-03", 1000, -5, -0.2f)});
    EXPECT_EQ(app->last_dt_of("QF2RTW"), -0.2f);
}

}  // namespace
}  // namespace kyb_wom::app
