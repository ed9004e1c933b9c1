/*
 * Checks how the simulated band reacts to messages, in two directions. Periods prepared with
 * build_schedule, or transmissions set by hand, go through decode, which returns the records and
 * may pair a CQ station with a caller. Messages of the operator go through hear_me, which moves
 * stations between Idle, Cq and Qso. Both share the stations and one random state, so the tests
 * run over fixed seeds and check ranges, or demand that each permitted outcome occurs. A schedule
 * has to exist before decode yields anything.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim.hpp"
#include "sim_support.hpp"
#include "util/messages.hpp"

namespace kyb_wom::sim {
namespace {

using contest::Contest;
using namespace testing;

// The tones do not depend on `text`, so such a transmission suits checks of decode records and not
// of audio.
Transmission tx_of(std::string call, std::string text, std::int32_t snr, float dt = 0.0f, float freq = 1000.0f) {
    return Transmission{std::move(call), std::move(text), make_tones("", 0), freq, snr, dt};
}

// How often a transmission of this SNR is decoded in `trials` periods.
int decoded_count(std::int32_t snr, int trials) {
    // One simulator serves all trials: the schedule stays in place between calls while the random
    // state moves on, which makes the trials differ.
    Sim sim = sim_with(51, {});
    sim.period = BASE_PERIOD;
    sim.transmissions = {tx_of("DL1ABC", "K1ABC DL1ABC -10", snr)};
    int n = 0;
    for (int i = 0; i < trials; ++i) n += static_cast<int>(sim.decode("000000").size());
    return n;
}

TEST(SimDecode, Decodability) {
    // The best jitter lifts -26 to -25, still below the coin-flip band, so not one decode is
    // allowed.
    EXPECT_EQ(decoded_count(-26, 2000), 0);
    // The worst jitter lowers -19 to -20, which must still decode each time.
    EXPECT_EQ(decoded_count(-19, 2000), 2000);
    EXPECT_EQ(decoded_count(5, 200), 200);
    const int half = decoded_count(-22, 4000);
    EXPECT_GT(half, 1800);
    EXPECT_LT(half, 2200);
    // Jitter of -1..+1 dB: -25 reaches the coin-flip band one time in three, -21 is sure two times in three.
    const int rare = decoded_count(-25, 6000);
    // The expected count is 6000 × 1/3 × 1/2 = 1000, with 200 of margin either way.
    EXPECT_GT(rare, 800);
    EXPECT_LT(rare, 1200);
    // Jitter turns -21 into -22, -21 or -20. A sure decode at -20 and a coin flip at the other two
    // give 1/3 + 2/3 × 1/2 = 2/3, about 2000 of 3000.
    const int likely = decoded_count(-21, 3000);
    EXPECT_GT(likely, 1850);
    EXPECT_LT(likely, 2150);
}

TEST(SimDecode, RecordsCarryTheScheduleJitteredAndSorted) {
    Sim sim = sim_with(53, {});
    sim.period = BASE_PERIOD;
    // The times are chosen for rounding to tenths: 0.26 becomes 0.3, -0.26 becomes -0.3 and -0.04
    // becomes 0. The highest frequency is listed first so that the sort has work to do.
    sim.transmissions = {tx_of("A1AA", "K1ABC A1AA -01", 0, 0.26f, 2000.0f),
                         tx_of("B1BB", "K1ABC B1BB -02", 0, -0.26f, 500.0f),
                         tx_of("C1CC", "K1ABC C1CC -03", 0, -0.04f, 500.0f)};
    for (int trial = 0; trial < 20; ++trial) {
        const auto decodes = sim.decode("123015");
        ASSERT_EQ(decodes.size(), 3u);
        EXPECT_EQ(decodes[0].text, "K1ABC B1BB -02");  // equal frequencies keep the schedule order
        EXPECT_EQ(decodes[1].text, "K1ABC C1CC -03");
        EXPECT_EQ(decodes[2].text, "K1ABC A1AA -01");
        EXPECT_FLOAT_EQ(decodes[0].dt, -0.3f);
        EXPECT_EQ(decodes[1].dt, 0.0f);
        // Rounding -0.04 can leave a negative zero, which compares equal to 0.0f and would pass
        // the check above. The sign bit tells them apart.
        EXPECT_FALSE(std::signbit(decodes[1].dt));
        EXPECT_FLOAT_EQ(decodes[2].dt, 0.3f);
        for (const auto& d : decodes) {
            EXPECT_GE(d.snr, -1);
            EXPECT_LE(d.snr, 1);
            EXPECT_EQ(d.label, "123015");
            EXPECT_EQ(d.period, static_cast<std::uint64_t>(BASE_PERIOD));
        }
    }
}

TEST(SimDecode, NothingWithoutASchedule) {
    Sim sim = Sim::create(55, 0);
    const auto rng = sim.rng;
    EXPECT_TRUE(sim.decode("000000").empty());
    // An empty schedule must not consume random numbers, or later results for the same seed would
    // shift.
    EXPECT_EQ(sim.rng, rng);
}

// A strong CQ and an idle station: over many periods the CQ gets the idle station as caller in
// about 3 of 10 periods, with the opening steps of the contest.
TEST(SimDecode, DecodedCqGetsASimulatedCaller) {
    // Steps number the messages of a QSO: 1 locator, 2 report or exchange, 3 the same with R, 4
    // RR73, 5 the closing 73. Without a contest the caller opens with 1 and is answered with 2. In
    // ROUNDUP and FIELD_DAY the caller opens with the exchange, step 2, and gets step 3.
    struct Case {
        std::optional<Contest> contest;
        std::uint8_t caller_step;
        std::uint8_t cq_step;
    };
    const Case cases[] = {{std::nullopt, 1, 2},    {Contest::WW_DIGI, 1, 3}, {Contest::ARRL_DIGI, 1, 3},
                          {Contest::NA_VHF, 1, 3}, {Contest::ROUNDUP, 2, 3}, {Contest::FIELD_DAY, 2, 3},
                          {Contest::EU_VHF, 1, 2}};
    for (const auto& c : cases) {
        int answered = 0;
        for (std::uint64_t seed = 1; seed <= 100; ++seed) {
            // Both stations start with parity 1, so the caller has to change sides to answer. Idle
            // until BASE_PERIOD + 50 keeps it from calling CQ itself in the scheduled period.
            Sim sim = sim_with(seed,
                               {station("DL1ABC", "JO40", Cq{0}, 1, 1000.0f, 0.0f),
                                station("K1ABC", "FN42", Idle{BASE_PERIOD + 50}, 1, 2000.0f)},
                               0, c.contest);
            sim.build_schedule(BASE_PERIOD + 1, MY_CALL);
            ASSERT_EQ(sim.decode("000000").size(), 1u);
            const Station& cq = sim.stations[0];
            const Station& caller = sim.stations[1];
            // Pairing is all or nothing: while the CQ station is unpaired, the idle one must be
            // untouched as well.
            if (std::holds_alternative<Cq>(cq.state)) {
                EXPECT_TRUE(std::holds_alternative<Idle>(caller.state));
                continue;
            }
            ++answered;
            EXPECT_EQ(cq.state, StationState(Qso{"K1ABC", 0, false, c.cq_step}));
            EXPECT_EQ(caller.state, StationState(Qso{"DL1ABC", 0, false, c.caller_step}));
            // The caller moves to the opposite parity, since two stations sending in the same
            // period could not hear each other.
            EXPECT_EQ(caller.parity, 0u);
            EXPECT_EQ(cq.parity, 1u);
            EXPECT_EQ(cq.freq, 1000.0f);
            // The caller picks a place of its own, at least 58 Hz from the CQ, so their signals
            // stay apart.
            EXPECT_GE(std::abs(caller.freq - 1000.0f), 58.0f);
            EXPECT_GE(cq.report, -20);
            EXPECT_LE(cq.report, 5);
            EXPECT_GE(caller.report, -20);
            EXPECT_LE(caller.report, 5);
        }
        // Three in ten of 100 seeds is about 30. The seeds are fixed, so a run repeats, but adding
        // or reordering random draws in the simulator changes the count; the wide limits absorb
        // that.
        EXPECT_GT(answered, 15);
        EXPECT_LT(answered, 50);
    }
}

TEST(SimDecode, CqWithoutCallers) {
    struct Case {
        const char* name;
        std::vector<Station> stations;
    };
    const Case cases[] = {
        // The eighth call ends the run: the station is idle when its CQ is decoded.
        {"eighth call", {station("DL1ABC", "JO40", Cq{7}, 0), station("K1ABC", "FN42", Idle{BASE_PERIOD + 50}, 1)}},
        {"no idle station", {station("DL1ABC", "JO40", Cq{0}, 0), station("K1ABC", "FN42", Cq{0}, 1, 2000.0f)}},
    };
    for (const auto& c : cases) {
        // With a caller in about 3 of 10 periods, 60 seeds without one cannot be put down to luck.
        for (std::uint64_t seed = 1; seed <= 60; ++seed) {
            Sim sim = sim_with(seed, c.stations);
            // BASE_PERIOD is even, so only the station with parity 0 sends, and a single decode is
            // expected in both cases.
            sim.build_schedule(BASE_PERIOD, MY_CALL);
            const auto decodes = sim.decode("000000");
            ASSERT_EQ(decodes.size(), 1u) << c.name;
            EXPECT_EQ(decodes[0].text, "CQ DL1ABC JO40");
            for (const Station& st : sim.stations) EXPECT_FALSE(std::holds_alternative<Qso>(st.state)) << c.name;
        }
    }
}

TEST(SimHearMe, MyCqIsAnsweredByAnIdleStation) {
    int answered = 0;
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        // The idle station starts on my own parity, 0, and far from my 1500 Hz, so the checks
        // below can see it change parity and move close to me.
        Sim sim = sim_with(seed, {station("DL1ABC", "JO40", Cq{0}, 0), station("K1ABC", "FN42", Idle{0}, 0, 2500.0f)});
        sim.hear_me("CQ IU2ABC JN45", 0, 1500.0f);
        ASSERT_EQ(sim.stations.size(), 2u);
        EXPECT_EQ(sim.stations[0].state, StationState(Cq{0}));
        const Station& st = sim.stations[1];
        if (std::holds_alternative<Idle>(st.state)) continue;
        ++answered;
        // An empty partner call together with the true flag marks a QSO with the operator;
        // simulated pairs carry the call and false.
        EXPECT_EQ(st.state, StationState(Qso{"", 0, true, 1}));
        EXPECT_EQ(st.parity, 1u);
        // The answer lands within 180 Hz of my frequency: 1500 - 180 = 1320 and 1500 + 180 = 1680.
        EXPECT_GE(st.freq, 1320.0f);
        EXPECT_LE(st.freq, 1680.0f);
        EXPECT_GE(st.report, -18);
        EXPECT_LE(st.report, 2);
        EXPECT_GE(st.snr, -18.0f);
        EXPECT_LT(st.snr, 0.0f);
        // It answers in the next period with its locator.
        sim.build_schedule(BASE_PERIOD + 1, MY_CALL);
        // The CQ station has parity 0 and stays silent in this odd period, so the answer is the
        // only transmission.
        ASSERT_EQ(sim.transmissions.size(), 1u);
        EXPECT_EQ(sim.transmissions[0].text, "IU2ABC K1ABC FN42");
    }
    EXPECT_GT(answered, 45);
    EXPECT_LT(answered, 75);
}

TEST(SimHearMe, MyCqWithNoIdleStationBringsANewOne) {
    int grown = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // The only station is calling CQ and counts as busy, so an answer can come only from a
        // newly added one.
        Sim sim = sim_with(seed, {station("DL1ABC", "JO40", Cq{0}, 0)}, 0, Contest::ROUNDUP);
        sim.hear_me("CQ RU IU2ABC JN45", 1, 2850.0f);
        if (sim.stations.size() == 1) continue;
        ++grown;
        ASSERT_EQ(sim.stations.size(), 2u);
        const Station& st = sim.stations[1];
        EXPECT_NE(st.call, "DL1ABC");
        EXPECT_EQ(st.dt, 0.3f);
        EXPECT_EQ(st.cq_kind, CqKind::Plain);
        EXPECT_EQ(st.parity, 0u);
        // Around 2850 Hz the spread would reach 3030, but the upper end is held at 2900. The lower
        // end is 2850 - 180 = 2670.
        EXPECT_LE(st.freq, 2900.0f);
        EXPECT_GE(st.freq, 2670.0f);
        EXPECT_EQ(st.state, StationState(Qso{"", 0, true, 2}));  // ROUNDUP answers with the exchange
    }
    EXPECT_GT(grown, 10);
    // The full population grows beyond 26 the same way.
    Sim full = Sim::create(3, 0);
    // Putting all stations on CQ removes every idle candidate, so a reply must add a station.
    for (Station& st : full.stations) st.state = Cq{0};
    // Stops at the first newcomer. Each CQ may go unanswered, hence up to 20 attempts.
    for (int i = 0; i < 20 && full.stations.size() == 26; ++i) full.hear_me("CQ IU2ABC JN45", 0, 1000.0f);
    EXPECT_EQ(full.stations.size(), 27u);
}

TEST(SimHearMe, NoSecondPartnerWhileOneWorksMe) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Sim sim =
            sim_with(seed, {station("DL1ABC", "JO40", Qso{"", 2, true, 2}, 1), station("K1ABC", "FN42", Idle{0}, 0)});
        const auto rng = sim.rng;
        sim.hear_me("CQ IU2ABC JN45", 0, 1500.0f);
        EXPECT_EQ(sim.stations[1].state, StationState(Idle{0}));
        // The unchanged random state shows that the check for a running QSO with me comes before
        // any draw.
        EXPECT_EQ(sim.rng, rng);
    }
}

TEST(SimHearMe, IgnoredMessages) {
    const char* texts[] = {"", "   ", "IU2ABC", "HELLO WORLD 12345", "ZZ9ZZZ IU2ABC -10", "DL1ABC IU2ABC +5"};
    for (const char* text : texts) {
        // An idle station is present so that a text wrongly taken for a CQ could find someone to
        // answer it.
        Sim sim = sim_with(61, {station("DL1ABC", "JO40", Cq{0}, 0), station("K1ABC", "FN42", Idle{0}, 0)});
        const auto before = sim.stations;
        sim.hear_me(text, 1, 1500.0f);
        // Comparing the whole list also catches a station added in reply.
        EXPECT_EQ(sim.stations, before) << text;
    }
}

// What one operator message does to a station, when heard (the 0.88 draw) and when not.
struct Reaction {
    std::optional<Contest> contest;
    StationState before;
    const char* text;
    StationState heard;
    StationState missed;
};

// Every seed must end in one of the two permitted states, and over the 60 seeds both must turn up.
// At 0.88 per message, the chance of no miss in 60 tries is 0.88^60, about 0.0005.
void expect_reactions(const Reaction& r) {
    bool saw_heard = false;
    bool saw_missed = false;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Sim sim = sim_with(seed, {station("DL1ABC", "JO40", r.before, 0)}, 0, r.contest);
        sim.hear_me(r.text, 1, 1500.0f);
        const StationState& now = sim.stations[0].state;
        if (now == r.heard) saw_heard = true;
        if (now == r.missed) saw_missed = true;
        EXPECT_TRUE(now == r.heard || now == r.missed) << r.text << " -> " << state_text(now);
        // My message goes out on parity 1 at 1500 Hz, yet the station keeps its own parity and
        // frequency: answering a CQ does not move the one who called it.
        EXPECT_EQ(sim.stations[0].parity, 0u);
        EXPECT_EQ(sim.stations[0].freq, 1000.0f);
    }
    EXPECT_TRUE(saw_heard) << r.text;
    EXPECT_TRUE(saw_missed) << r.text;
}

TEST(SimHearMe, AnsweringASimulatedCq) {
    // Step 2 answers with a bare report. Step 3 already carries the R, for contests where my first
    // message holds everything the station needs.
    const Qso to_me2{"", 0, true, 2};
    const Qso to_me3{"", 0, true, 3};
    const Reaction cases[] = {
        {std::nullopt, Cq{3}, "DL1ABC IU2ABC JN45", to_me2, Cq{3}},
        {Contest::WW_DIGI, Cq{3}, "DL1ABC IU2ABC JN45", to_me3, Cq{3}},
        {Contest::NA_VHF, Cq{3}, "DL1ABC IU2ABC JN45", to_me3, Cq{3}},
        {Contest::EU_VHF, Cq{3}, "DL1ABC IU2ABC JN45", to_me2, Cq{3}},
        {Contest::ROUNDUP, Cq{3}, "DL1ABC IU2ABC 559 0012", to_me3, Cq{3}},
        {Contest::FIELD_DAY, Cq{3}, "DL1ABC IU2ABC 1D EMA", to_me3, Cq{3}},
    };
    for (const auto& r : cases) expect_reactions(r);

    // A report in place of the first answer gets no reaction; so does a locator where the exchange comes first.
    struct Silent {
        std::optional<Contest> contest;
        const char* text;
    };
    const Silent silent[] = {{std::nullopt, "DL1ABC IU2ABC -10"},
                             {Contest::WW_DIGI, "DL1ABC IU2ABC -10"},
                             {Contest::ROUNDUP, "DL1ABC IU2ABC JN45"}};
    for (const auto& s : silent) {
        // A message that could be accepted would be heard in most of these 20 seeds, so an
        // unchanged Cq{3} each time means refusal and not a missed draw.
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Sim sim = sim_with(seed, {station("DL1ABC", "JO40", Cq{3}, 0)}, 0, s.contest);
            sim.hear_me(s.text, 1, 1500.0f);
            EXPECT_EQ(sim.stations[0].state, StationState(Cq{3})) << s.text;
        }
    }
}

TEST(SimHearMe, QsoWithMeProgresses) {
    // A heard message advances the step and sets the second number back to 0, while a missed one
    // leaves both as they were. After RR73 at step 3 the paths part: without a contest the station
    // still owes a 73 (step 5), in ROUNDUP it goes straight back to CQ.
    const Reaction cases[] = {
        // Answered my CQ (step 1 sent): my report, then its R-report.
        {std::nullopt, Qso{"", 1, true, 1}, "DL1ABC IU2ABC -10", Qso{"", 0, true, 3}, Qso{"", 1, true, 1}},
        // Its R-report answered with RR73: it sends 73 once.
        {std::nullopt, Qso{"", 0, true, 3}, "DL1ABC IU2ABC RR73", Qso{"", 0, true, 5}, Qso{"", 0, true, 3}},
        // I answered its CQ and it sent its report: my R-report, then its RR73.
        {std::nullopt, Qso{"", 1, true, 2}, "DL1ABC IU2ABC R-10", Qso{"", 0, true, 4}, Qso{"", 1, true, 2}},
        // My 73 after its RR73: CQ again whether heard or not.
        {std::nullopt, Qso{"", 1, true, 4}, "DL1ABC IU2ABC 73", Cq{0}, Cq{0}},
        // Contest: locator, then R and locator.
        {Contest::WW_DIGI, Qso{"", 0, true, 1}, "DL1ABC IU2ABC R JN45", Qso{"", 0, true, 4}, Qso{"", 0, true, 1}},
        // Contest: its R-exchange answered with RR73 completes the QSO.
        {Contest::ROUNDUP, Qso{"", 0, true, 3}, "DL1ABC IU2ABC RR73", Cq{0}, Qso{"", 0, true, 3}},
        {Contest::ROUNDUP, Qso{"", 0, true, 2}, "DL1ABC IU2ABC R 559 0012", Qso{"", 0, true, 4}, Qso{"", 0, true, 2}},
    };
    for (const auto& r : cases) {
        // With equal outcomes there is no heard or missed result to tell apart, so each seed is
        // checked for that one state.
        if (std::holds_alternative<Cq>(r.heard) && r.heard == r.missed) {
            for (std::uint64_t seed = 1; seed <= 20; ++seed) {
                Sim sim = sim_with(seed, {station("DL1ABC", "JO40", r.before, 0)}, 0, r.contest);
                sim.hear_me(r.text, 1, 1500.0f);
                EXPECT_EQ(sim.stations[0].state, r.heard) << r.text;
            }
            continue;
        }
        expect_reactions(r);
    }
}

TEST(SimHearMe, WrongStepOrOtherStatesChangeNothing) {
    struct Case {
        StationState before;
        const char* text;
    };
    // Each message is well formed and reaches an existing station. Only the step it expects, its
    // partner or its idle state stands in the way.
    const Case cases[] = {
        {Qso{"", 2, true, 1}, "DL1ABC IU2ABC RR73"},  // expected a report
        {Qso{"", 2, true, 3}, "DL1ABC IU2ABC -10"},
        {Qso{"K1ABC", 0, false, 2}, "DL1ABC IU2ABC R-10"},  // busy with a simulated partner
        {Idle{5}, "DL1ABC IU2ABC JN45"},
    };
    for (const auto& c : cases) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Sim sim = sim_with(seed, {station("DL1ABC", "JO40", c.before, 0)});
            // Copied before the call so that the draws can be replayed from the same starting
            // point.
            const auto rng = sim.rng;
            sim.hear_me(c.text, 1, 1500.0f);
            EXPECT_EQ(sim.stations[0].state, c.before) << c.text;
            // Both draws happen whatever the state.
            std::uint64_t expect = rng;
            // Two steps from the saved state give the state hear_me must leave behind. Skipping a
            // draw on one path would shift the later random results for that seed.
            xorshift(expect);
            xorshift(expect);
            EXPECT_EQ(sim.rng, expect);
        }
    }
}

// A full practice QSO: the simulated station answers my CQ, we exchange reports, it sends 73 once
// after my RR73 and goes idle.
TEST(SimHearMe, PracticeQsoRunsToTheEnd) {
    // The idle time lies far beyond the 30 rounds of two periods each, so the station never calls
    // CQ by itself and speaks only because of my messages.
    Sim sim = sim_with(71, {station("K1ABC", "FN42", Idle{BASE_PERIOD + 1000}, 0, 2000.0f)});
    std::int64_t p = BASE_PERIOD;  // my periods are even
    std::vector<std::string> heard;
    std::string mine = "CQ IU2ABC JN45";
    // One round is my even period followed by its odd one. My message goes in between the two
    // schedules, so a reaction to it shows in the second.
    for (int round = 0; round < 30; ++round, p += 2) {
        sim.build_schedule(p, MY_CALL);
        sim.hear_me(mine, 0, 1500.0f);
        sim.build_schedule(p + 1, MY_CALL);
        // Nothing was sent, for example because my CQ went unheard, so the same message is
        // repeated in the next round.
        if (sim.transmissions.empty()) continue;
        const std::string text = sim.transmissions[0].text;
        heard.push_back(text);
        const auto step = util::message_step(text);
        // My next message follows from the last one received: the locator gets a report and the
        // R-report gets RR73. For any other step `mine` stays and is sent again.
        if (step == 1) mine = "K1ABC IU2ABC -10";
        if (step == 3) mine = "K1ABC IU2ABC RR73";
        // Leaving here skips the p += 2, so p is still the even period of this last round, and the
        // checks below count on from it.
        if (step == 5) break;
    }
    // Fatal, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().substr(0, 13), "IU2ABC K1ABC ");
    EXPECT_EQ(heard.back(), "IU2ABC K1ABC 73");
    // The station is idle as soon as its 73 has been scheduled; it does not wait for a reply.
    EXPECT_TRUE(std::holds_alternative<Idle>(sim.stations[0].state));
    // No second 73.
    sim.build_schedule(p + 2, MY_CALL);
    // p + 3 is the next odd period, the one in which the station would have repeated its 73.
    sim.build_schedule(p + 3, MY_CALL);
    for (const auto& tx : sim.transmissions) EXPECT_NE(tx.text, "IU2ABC K1ABC 73");
}

}  // namespace
}  // namespace kyb_wom::sim
