/*
 * Checks the band simulator by running it from fixed seeds and comparing its states, message texts
 * and timing with expected values. A typical test sets up a population, calls build_schedule for
 * one period after another, and then looks at the transmissions and at the state each station
 * moved to. Stations go between idle, calling CQ and a QSO. Random choices come from the single
 * generator state in the simulator, so an extra, missing or reordered draw changes what follows.
 * Loops usually step by two periods, because a station sends only in periods of its own parity.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "sim/sim.hpp"
#include "sim_support.hpp"

namespace kyb_wom::sim {
namespace {

using contest::Contest;
using namespace testing;

// Seed 0 shares the state of seed 1, so no seed leaves the generator at zero, a state a xorshift
// generator can't leave. Seed 2 doubles the state of seed 1 modulo 2^64, giving a value ending in
// 2A, and the low bit is then set, giving 2B.
TEST(SimGenerator, SeedStateAndFirstDraw) {
    EXPECT_EQ(seed_state(0), seed_state(1));
    EXPECT_EQ(seed_state(1), 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(seed_state(2), 0x3C6EF372FE94F82BULL);
    Sim sim;
    sim.rng = seed_state(1);
    EXPECT_EQ(sim.draw(), 0xDC1B77AE0BF34DADULL);
    // The float is the top 24 bits divided by 2^24: 0xDC1B77 is 14424951, and 14424951 / 16777216
    // is 0.859794. A float holds 24 significant bits, so even an all-ones draw stays below 1 and
    // ranges scaled from it keep their open upper end.
    EXPECT_EQ(uniform_of(0xDC1B77AE0BF34DADULL), 0.8597940802574158f);
    EXPECT_EQ(uniform_of(~0ULL), 16777215.0f / 16777216.0f);
    EXPECT_EQ(uniform_of(0), 0.0f);
}

TEST(SimCreate, FreshSimulator) {
    const Sim sim = Sim::create(7, 1);
    EXPECT_EQ(sim.mode, 1);
    EXPECT_EQ(sim.period, NO_PERIOD);
    EXPECT_EQ(sim.noise, 0.03f);
    EXPECT_FALSE(sim.contest.has_value());
    EXPECT_TRUE(sim.transmissions.empty());
    EXPECT_TRUE(sim.phases.empty());
    // The checks below index by position, so the count is asserted first. Parity follows the
    // position, which splits the 26 stations into 13 for each parity.
    ASSERT_EQ(sim.stations.size(), 26u);
    std::set<std::string> calls;
    for (std::size_t i = 0; i < sim.stations.size(); ++i) {
        const Station& st = sim.stations[i];
        calls.insert(st.call);
        EXPECT_EQ(st.parity, i % 2);
        EXPECT_EQ(st.report, 0);
        EXPECT_GE(st.snr, -22.0f);
        EXPECT_LT(st.snr, 4.0f);
        EXPECT_GE(st.dt, -0.2f);
        EXPECT_LT(st.dt, 1.1f);
        EXPECT_GE(st.freq, 200.0f);
        // The upper limit is inclusive, unlike those of snr and dt, because frequencies are
        // rounded to whole hertz: a draw just under 1 gives 2899.9998, which becomes 2900.
        EXPECT_LE(st.freq, 2900.0f);
        // A fresh station may already be part way through its CQ run. A count of at most 4 leaves
        // it at least four more calls before the run ends at eight.
        if (const auto* cq = std::get_if<Cq>(&st.state)) {
            EXPECT_LT(cq->count, 5u);
        }
        if (const auto* idle = std::get_if<Idle>(&st.state)) {
            EXPECT_EQ(idle->next, 0);
        }
        EXPECT_FALSE(std::holds_alternative<Qso>(st.state));
    }
    EXPECT_EQ(calls.size(), 26u);
}

// Field order and decimal places are part of the snapshot format. Changing either one makes the
// comparison with the stored text fail even when the simulation is the same.
std::vector<std::string> dump_stations(const Sim& sim) {
    std::vector<std::string> out;
    for (const Station& st : sim.stations) {
        out.push_back(fmt::format("ST {} {} {:.1f} {:.6f} {:.6f} {} {} {} {}", st.call, st.grid, st.freq, st.snr, st.dt,
                                  static_cast<int>(st.cq_kind), state_text(st.state), st.parity, st.report));
    }
    return out;
}

// Eight FT8 periods of seed 1: the population, every transmission, every decode (with the callers they
// bring) and the stations at the end. The expected text was worked out apart from this code.
TEST(SimSnapshot, SeedOneFt8EightPeriods) {
    std::ifstream file(std::string(KYB_SOURCE_DIR) + "/tests/sim/snapshot_seed1_ft8.txt");
    // Without this stop a missing file would look like an empty expectation and fail later with a
    // misleading size mismatch.
    ASSERT_TRUE(file.good());
    std::vector<std::string> want;
    for (std::string line; std::getline(file, line);) want.push_back(line);

    Sim sim = Sim::create(1, 0);
    std::vector<std::string> got = dump_stations(sim);
    // Integer division gives 113333333, an odd period, so the stations with parity 1 are the first
    // to send.
    const std::int64_t base = 1'700'000'000 / 15;
    for (std::int64_t p = base; p < base + 8; ++p) {
        sim.build_schedule(p, MY_CALL);
        for (const Transmission& tx : sim.transmissions) {
            got.push_back(fmt::format("TX {} {}|{}|{:.1f} {} {:.6f}", p, tx.call, tx.text, tx.freq, tx.snr, tx.dt));
        }
        // Each period is decoded once, after its schedule is built and its transmissions are
        // recorded. The snapshot holds for this order of calls only, since callers that arrive
        // with a decode change the stations that the next period starts from.
        for (const Decode& d : sim.decode("120000")) {
            got.push_back(fmt::format("DEC {} {}|{} {:.1f} {:.1f}", p, d.text, d.snr, d.dt, d.freq));
            EXPECT_EQ(d.label, "120000");
            EXPECT_EQ(d.period, static_cast<std::uint64_t>(p));
            EXPECT_FALSE(d.own);
        }
    }
    for (auto& line : dump_stations(sim)) got.push_back(std::move(line));
    // The final generator state catches a change in the number of draws that happened to leave all
    // the text above untouched.
    got.push_back(fmt::format("RNG {}", sim.rng));

    // The actual text is written out before the assertions, because a size mismatch ends the test
    // at once. The file can then be compared with the stored snapshot as a whole.
    if (got != want) {
        std::ofstream out(std::string(KYB_BINARY_DIR) + "/snapshot_seed1_ft8.got.txt");
        for (const auto& line : got) out << line << "\n";
    }
    // The loop below reads want at each index of got, so equal sizes must be established first.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

// Two simulators with the same seed are driven in lockstep through scheduling, decoding and
// hearing my own CQ. The assertions inside the loop stop at the first period that differs, which
// is where the cause lies; later differences would only follow from it.
TEST(SimSnapshot, SameSeedSameBand) {
    for (std::uint8_t mode : {0, 1, 2}) {
        Sim a = Sim::create(42, mode);
        Sim b = Sim::create(42, mode);
        for (std::int64_t p = BASE_PERIOD; p < BASE_PERIOD + 12; ++p) {
            a.build_schedule(p, MY_CALL);
            b.build_schedule(p, MY_CALL);
            ASSERT_EQ(a.transmissions, b.transmissions);
            ASSERT_EQ(a.decode("000000"), b.decode("000000"));
            a.hear_me("CQ IU2ABC JN45", 1, 1200.0f);
            b.hear_me("CQ IU2ABC JN45", 1, 1200.0f);
        }
        EXPECT_EQ(a.stations, b.stations);
        EXPECT_EQ(a.rng, b.rng);
    }
}

bool all_letters(std::string_view s) {
    // An empty text passes, as all_of is true for an empty range. The length check in fits_row is
    // what rejects a call with no letters.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The call form of a prefix row: the prefix, a digit unless the prefix ends in one, two or three letters.
bool fits_row(std::string_view call, const PrefixRow& row) {
    if (!call.starts_with(row.prefix)) return false;
    std::string_view rest = call.substr(row.prefix.size());
    // HB9AB leaves AB after the prefix HB9, which already ends in a digit. 4X1ABC leaves 1ABC,
    // where the digit is required and removed before ABC is checked. The prefix must not be empty,
    // since its last character is read here.
    if (!std::isdigit(static_cast<unsigned char>(row.prefix.back()))) {
        if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest.front()))) return false;
        rest.remove_prefix(1);
    }
    return rest.size() >= 2 && rest.size() <= 3 && all_letters(rest);
}

// Every call fits a prefix row whose locators include the call's locator.
TEST(SimCalls, FollowThePrefixRows) {
    Sim sim = Sim::create(3, 0);
    std::set<std::string> prefixes_seen;
    for (int i = 0; i < 2000; ++i) {
        // random_call avoids calls already in the population, so the list is emptied to let each
        // draw range over the whole prefix table.
        sim.stations.clear();
        const auto [call, grid] = sim.random_call();
        bool matched = false;
        for (const PrefixRow& row : PREFIXES) {
            if (!fits_row(call, row)) continue;
            // The locators of a row are held in one text, so membership is a substring search. The
            // loop goes on after a match, and a call that fits several rows marks all of them as
            // seen.
            if (std::string(row.grids).find(grid) == std::string::npos) continue;
            matched = true;
            prefixes_seen.insert(std::string(row.prefix));
        }
        EXPECT_TRUE(matched) << call << " " << grid;
    }
    // These cover a prefix ending in a digit and prefixes starting with one. The seed is fixed, so
    // their appearance among the 2000 calls is repeatable and not a matter of luck on each run.
    EXPECT_TRUE(prefixes_seen.count("HB9"));
    EXPECT_TRUE(prefixes_seen.count("4X"));
    EXPECT_TRUE(prefixes_seen.count("9A"));
    // The row form itself: no extra digit after HB9, a digit after 4X.
    EXPECT_TRUE(fits_row("HB9AB", PREFIXES[9]));
    // Indexes 9 and 29 are the positions of HB9 and 4X in the table, so inserting or moving rows
    // above them means updating these checks.
    EXPECT_FALSE(fits_row("HB95AB", PREFIXES[9]));
    EXPECT_TRUE(fits_row("4X1ABC", PREFIXES[29]));
    EXPECT_FALSE(fits_row("4XABC", PREFIXES[29]));
}

// Each call is looked up before its station is added, otherwise it would find itself. The
// population grows from 26 to 226, and uniqueness must hold against all of it, including the
// stations made by create.
TEST(SimCalls, NeverRepeatAStation) {
    Sim sim = Sim::create(5, 0);
    for (int i = 0; i < 200; ++i) {
        Station st;
        std::tie(st.call, st.grid) = sim.random_call();
        ASSERT_FALSE(sim.find_station(st.call).has_value()) << st.call;
        sim.stations.push_back(st);
    }
}

TEST(SimFreeFreq, FirstCandidateOnAnEmptyBandAndFallbackOnAFullOne) {
    Sim sim = Sim::create(9, 0);
    sim.stations.clear();
    // The copy replays the generator beside the simulator. Comparing the two states afterwards
    // proves how many draws were used, not just that the frequency is right.
    std::uint64_t copy = sim.rng;
    EXPECT_EQ(sim.free_freq(58.0f), std::round(220.0f + 2630.0f * uniform_of(xorshift(copy))));
    EXPECT_EQ(sim.rng, copy);

    // A station every 50 Hz leaves no candidate more than 25 Hz from a neighbour, well inside the
    // 58 Hz spacing, so every try is refused.
    for (int f = 0; f <= 3200; f += 50) sim.stations.push_back(station("X" + std::to_string(f), "JN45", Idle{}, 0, f));
    copy = sim.rng;
    // Forty refused candidates use forty draws. The forty-first picks the fallback from a slightly
    // wider range, 200 to 2900 Hz instead of 220 to 2850, and without regard to spacing.
    for (int i = 0; i < 40; ++i) xorshift(copy);
    const float fallback = std::round(200.0f + 2700.0f * uniform_of(xorshift(copy)));
    EXPECT_EQ(sim.free_freq(58.0f), fallback);
    EXPECT_EQ(sim.rng, copy);
}

// Whole frequencies from 701 to 1299 are refused here, about 23 percent of the candidate range.
// Forty refusals in a row are then practically impossible, so the fallback, which ignores the
// spacing, doesn't disturb this check.
TEST(SimFreeFreq, KeepsTheSpacing) {
    Sim sim = Sim::create(11, 0);
    sim.stations = {station("A1AA", "JN45", Idle{}, 0, 1000.0f)};
    for (int i = 0; i < 200; ++i) EXPECT_GE(std::abs(sim.free_freq(300.0f) - 1000.0f), 300.0f);
}

TEST(SimTones, PseudoRandomSymbolsWithTheSyncArrays) {
    const std::vector<std::uint8_t> ft8 = {3, 1, 4, 0, 6, 5, 2, 6, 5, 7, 6, 4, 3, 6, 2, 2, 5, 1, 7, 1,
                                           6, 2, 7, 3, 6, 2, 1, 3, 4, 5, 7, 0, 2, 3, 7, 6, 3, 1, 4, 0,
                                           6, 5, 2, 4, 5, 1, 6, 7, 2, 5, 1, 2, 5, 1, 7, 4, 7, 1, 0, 7,
                                           1, 5, 1, 2, 2, 1, 3, 5, 3, 1, 7, 3, 3, 1, 4, 0, 6, 5, 2};
    EXPECT_EQ(make_tones("CQ DL1ABC JO40", 0), ft8);
    const std::vector<std::uint8_t> ft4 = {
        0, 0, 1, 3, 2, 0, 1, 2, 1, 3, 2, 0, 3, 2, 2, 2, 1, 1, 3, 1, 2, 2, 3, 3, 2, 2, 1, 3, 0, 1, 3, 0, 2, 3, 1,
        0, 2, 3, 1, 3, 0, 0, 1, 0, 1, 1, 2, 3, 2, 1, 1, 2, 1, 1, 3, 0, 3, 1, 0, 3, 1, 1, 1, 2, 2, 1, 3, 2, 3, 1,
        0, 3, 1, 2, 1, 3, 1, 3, 0, 0, 1, 3, 3, 2, 3, 0, 2, 0, 2, 2, 3, 2, 2, 3, 3, 3, 0, 3, 3, 2, 3, 2, 0, 1, 0};
    // Modes 1 and 2 share one symbol layout, while mode 0 has its own. The fixed lists pin the
    // exact symbols, so a change to how text is turned into tones shows up even if lengths and
    // sync positions stay right.
    EXPECT_EQ(make_tones("CQ DL1ABC JO40", 1), ft4);
    EXPECT_EQ(make_tones("CQ DL1ABC JO40", 2), ft4);

    // The empty text is included because the length and the sync arrays must not depend on how
    // much text there is.
    for (const char* text : {"", "K1ABC DL1ABC -07", "CQ WW VE3ABC FN03"}) {
        const auto a = make_tones(text, 0);
        ASSERT_EQ(a.size(), 79u);
        EXPECT_EQ(a, make_tones(text, 0));
        // The same seven-symbol array stands at the start, middle and end of the 79 symbols: 36 +
        // 7 is 43 and 72 + 7 is exactly 79.
        for (std::size_t start : {0, 36, 72}) {
            EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + start, a.begin() + start + 7),
                      (std::vector<std::uint8_t>{3, 1, 4, 0, 6, 5, 2}));
        }
        for (auto t : a) EXPECT_LT(t, 8);
        const auto b = make_tones(text, 1);
        ASSERT_EQ(b.size(), 105u);
        // Four different arrays stand 33 symbols apart. The last covers symbols 100 to 103, which
        // leaves one symbol outside the arrays at each end of the 105.
        const std::pair<std::size_t, std::vector<std::uint8_t>> sync[] = {
            {1, {0, 1, 3, 2}}, {34, {1, 0, 2, 3}}, {67, {2, 3, 1, 0}}, {100, {3, 2, 0, 1}}};
        for (const auto& [start, arr] : sync) {
            EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + start, b.begin() + start + 4), arr);
        }
        for (auto t : b) EXPECT_LT(t, 4);
    }
    EXPECT_NE(make_tones("K1ABC DL1ABC -07", 0), make_tones("K1ABC DL1ABC -08", 0));
}

// The second period is two later, not one, so that the station's parity matches again and there is
// a transmission to read.
TEST(SimTones, SameTextSameSymbolsInAnyPeriod) {
    Sim sim = sim_with(13, {station("DL1ABC", "JO40", Cq{0}, 0)});
    sim.build_schedule(BASE_PERIOD, MY_CALL);
    const auto first = sim.transmissions.at(0);
    sim.build_schedule(BASE_PERIOD + 2, MY_CALL);
    const auto second = sim.transmissions.at(0);
    EXPECT_EQ(first.text, second.text);
    EXPECT_EQ(first.tones, second.tones);
}

// How many CQs a station sends before it goes idle, with the period it may start again.
std::pair<int, std::int64_t> cq_run(std::uint32_t count) {
    Sim sim = sim_with(17, {station("DL1ABC", "JO40", Cq{count}, 0)});
    int sent = 0;
    std::int64_t p = BASE_PERIOD;
    // If the station goes idle in the build for BASE_PERIOD + 14, the step still runs once more
    // and p ends at BASE_PERIOD + 16. Subtracting 2 gives back the period of that build, from
    // which the rest is measured.
    for (; std::holds_alternative<Cq>(sim.stations[0].state); p += 2) {
        sim.build_schedule(p, MY_CALL);
        sent += static_cast<int>(sim.transmissions.size());
        // A station that keeps calling must not loop for ever. After this break the state is still
        // Cq, so std::get throws and the test fails instead of hanging.
        if (sent > 20) break;
    }
    return {sent, std::get<Idle>(sim.stations[0].state).next - (p - 2)};
}

// The count says how many calls were already made: starting from 4 leaves four, and starting from
// 0 gives the full eight. Both then rest for 4 to 16 periods.
TEST(SimSchedule, CqRunsEndAfterTheirEighthCall) {
    const auto [from_four, rest4] = cq_run(4);
    EXPECT_EQ(from_four, 4);
    EXPECT_GE(rest4, 4);
    EXPECT_LE(rest4, 16);
    const auto [fresh, rest0] = cq_run(0);
    EXPECT_EQ(fresh, 8);
    EXPECT_GE(rest0, 4);
    EXPECT_LE(rest0, 16);
}

// BASE_PERIOD is even, so the parity 1 station waits one period. The period is recorded even when
// nobody sends, and the idle station stays silent because its next period is far ahead.
TEST(SimSchedule, StationsSendOnlyInTheirParity) {
    Sim sim = sim_with(19, {station("DL1ABC", "JO40", Cq{0}, 1), station("K1ABC", "FN42", Idle{BASE_PERIOD + 100}, 0)});
    sim.build_schedule(BASE_PERIOD, MY_CALL);
    EXPECT_TRUE(sim.transmissions.empty());
    EXPECT_EQ(sim.period, BASE_PERIOD);
    sim.build_schedule(BASE_PERIOD + 1, MY_CALL);
    ASSERT_EQ(sim.transmissions.size(), 1u);
    EXPECT_EQ(sim.transmissions[0].call, "DL1ABC");
    EXPECT_EQ(sim.phases, std::vector<double>{0.0});
}

TEST(SimSchedule, IdleStationStartsCallingInTheCurrentParity) {
    int started = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // Period -3 is odd: parities hold before 1970 too.
        Sim sim = sim_with(seed, {station("DL1ABC", "JO40", Idle{-3}, 0, 500.0f)});
        sim.build_schedule(-3, MY_CALL);
        // Starting is a random choice, made in the very period named by next at the earliest. The
        // station is set up with parity 0 and takes over parity 1 from the period. In C++ -3 % 2
        // is -1, so a plain remainder would not give this value.
        if (!std::holds_alternative<Idle>(sim.stations[0].state)) {
            ++started;
            EXPECT_EQ(sim.stations[0].parity, 1u);
            ASSERT_EQ(sim.transmissions.size(), 1u);
            EXPECT_EQ(sim.transmissions[0].text, "CQ DL1ABC JO40");
            // The station starts and sends in the same build, so its first call is already
            // counted.
            EXPECT_EQ(std::get<Cq>(sim.stations[0].state).count, 1u);
        } else {
            EXPECT_TRUE(sim.transmissions.empty());
        }
    }
    // The bounds are loose because the start is random: between 3 and 24 of the 40 seeds must
    // start, which rules out both never and nearly always.
    EXPECT_GT(started, 2);
    EXPECT_LT(started, 25);
    // Before its `next` period an idle station never starts.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Sim sim = sim_with(seed, {station("DL1ABC", "JO40", Idle{BASE_PERIOD + 1}, 0)});
        sim.build_schedule(BASE_PERIOD, MY_CALL);
        EXPECT_TRUE(std::holds_alternative<Idle>(sim.stations[0].state));
    }
}

// In a QSO with me the partner field is empty and the call in the text comes from the argument of
// build_schedule. The loop leaves room for ten turns, so the limit of six comes from the station
// itself. It then returns to a fresh CQ run with no call counted yet.
TEST(SimSchedule, UnansweredMessageToMeIsSentSixTimes) {
    Station st = station("DL1ABC", "JO40", Qso{"", 0, true, 2}, 0);
    st.report = -7;
    Sim sim = sim_with(23, {st});
    std::vector<std::string> sent;
    for (std::int64_t p = BASE_PERIOD; p < BASE_PERIOD + 20 && std::holds_alternative<Qso>(sim.stations[0].state);
         p += 2) {
        sim.build_schedule(p, MY_CALL);
        for (const auto& tx : sim.transmissions) sent.push_back(tx.text);
    }
    EXPECT_EQ(sent, std::vector<std::string>(6, "IU2ABC DL1ABC -07"));
    EXPECT_EQ(sim.stations[0].state, StationState(Cq{0}));
}

// The last message is sent once and the station goes idle in the same build, without waiting for
// an answer. Which step is last depends on the contest: 5 without one, 4 in WW_DIGI.
TEST(SimSchedule, FinalMessageToMeThenIdle) {
    struct Case {
        std::optional<Contest> contest;
        std::uint8_t step;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, 5, "IU2ABC DL1ABC 73"},
        {Contest::WW_DIGI, 4, "IU2ABC DL1ABC RR73"},
    };
    for (const auto& c : cases) {
        Sim sim = sim_with(29, {station("DL1ABC", "JO40", Qso{"", 0, true, c.step}, 0)}, 0, c.contest);
        sim.build_schedule(BASE_PERIOD, MY_CALL);
        ASSERT_EQ(sim.transmissions.size(), 1u);
        EXPECT_EQ(sim.transmissions[0].text, c.text);
        const auto* idle = std::get_if<Idle>(&sim.stations[0].state);
        ASSERT_NE(idle, nullptr);
        EXPECT_GE(idle->next, BASE_PERIOD + 2);
        EXPECT_LE(idle->next, BASE_PERIOD + 8);
    }
}

// One schedule step of a QSO between simulated stations: the message repeats (one time in ten) or the
// step advances past the partner's message; past the last step the QSO ends.
TEST(SimSchedule, QsoBetweenStationsAdvances) {
    struct Case {
        std::optional<Contest> contest;
        std::uint8_t step;
        std::optional<std::uint8_t> next;  // none: the QSO ends
        bool then_cq;                      // how it ends: CQ again, or idle
    };
    // Without a contest, step 1 sends the locator, the partner answers with step 2, and the
    // station goes on to 3. In WW_DIGI the partner answers a locator with step 3, so the station
    // jumps from 1 to 4.
    const Case cases[] = {
        {std::nullopt, 1, 3, false},
        {std::nullopt, 2, 4, false},
        {std::nullopt, 3, 5, false},
        {std::nullopt, 4, std::nullopt, true},
        {std::nullopt, 5, std::nullopt, false},
        {Contest::WW_DIGI, 1, 4, false},
        {Contest::ARRL_DIGI, 1, 4, false},
        {Contest::NA_VHF, 1, 4, false},
        {Contest::WW_DIGI, 3, std::nullopt, true},
        {Contest::WW_DIGI, 4, std::nullopt, true},
        {Contest::ROUNDUP, 2, 4, false},
        {Contest::ROUNDUP, 3, std::nullopt, true},
        {Contest::FIELD_DAY, 4, std::nullopt, true},
        {Contest::EU_VHF, 1, 3, false},
        {Contest::EU_VHF, 2, 4, false},
        {Contest::EU_VHF, 3, std::nullopt, true},
    };
    int repeats = 0;
    for (const auto& c : cases) {
        int advanced = 0;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            const Qso before{"K1ABC", 0, false, c.step};
            Sim sim = sim_with(seed, {station("DL1ABC", "JO40", before, 0)}, 0, c.contest);
            sim.build_schedule(BASE_PERIOD, MY_CALL);
            ASSERT_EQ(sim.transmissions.size(), 1u);
            const StationState& now = sim.stations[0].state;
            // A repeat is recognised by a wholly unchanged state, including the second field,
            // which stays 0.
            if (now == StationState(before)) {
                ++repeats;
                continue;
            }
            ++advanced;
            if (c.next) {
                EXPECT_EQ(now, StationState(Qso{"K1ABC", 0, false, *c.next})) << c.step;
            } else if (c.then_cq) {
                EXPECT_EQ(now, StationState(Cq{0})) << c.step;
            } else {
                const auto* idle = std::get_if<Idle>(&now);
                ASSERT_NE(idle, nullptr) << c.step;
                EXPECT_GE(idle->next, BASE_PERIOD + 3);
                EXPECT_LE(idle->next, BASE_PERIOD + 12);
            }
        }
        // With one repeat in ten, about 36 of 40 seeds advance in each case. Over all 16 cases
        // that makes 640 builds and about 64 repeats, so both limits leave wide room for chance.
        EXPECT_GT(advanced, 25) << static_cast<int>(c.step);
    }
    EXPECT_GT(repeats, 10);
}

// The text belongs to the step the station had before the build, since the message is formed from
// that step even though the state may advance in the same call. The placeholder avoids reading an
// empty list and makes a silent station visible in the failure output.
std::string sent_text(const Station& st, std::optional<Contest> contest) {
    Sim sim = sim_with(31, {st}, 0, contest);
    sim.build_schedule(BASE_PERIOD, MY_CALL);
    return sim.transmissions.empty() ? std::string("(silent)") : sim.transmissions[0].text;
}

// The station's own CQ kind counts only outside contests. In a contest the contest word replaces
// it, so a Dx station in WW_DIGI calls CQ WW.
TEST(SimMessages, CqForms) {
    struct Case {
        std::optional<Contest> contest;
        CqKind kind;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, CqKind::Plain, "CQ DL1ABC JO40"},
        {std::nullopt, CqKind::Dx, "CQ DX DL1ABC JO40"},
        {std::nullopt, CqKind::Pota, "CQ POTA DL1ABC JO40"},
        {Contest::WW_DIGI, CqKind::Dx, "CQ WW DL1ABC JO40"},
        {Contest::ARRL_DIGI, CqKind::Plain, "CQ TEST DL1ABC JO40"},
        {Contest::ROUNDUP, CqKind::Plain, "CQ RU DL1ABC JO40"},
        {Contest::FIELD_DAY, CqKind::Pota, "CQ FD DL1ABC JO40"},
        {Contest::EU_VHF, CqKind::Plain, "CQ TEST DL1ABC JO40"},
        {Contest::NA_VHF, CqKind::Plain, "CQ TEST DL1ABC JO40"},
    };
    for (const auto& c : cases) {
        Station st = station("DL1ABC", "JO40", Cq{0}, 0);
        st.cq_kind = c.kind;
        EXPECT_EQ(sent_text(st, c.contest), c.text);
    }
}

TEST(SimMessages, QsoTexts) {
    struct Case {
        std::optional<Contest> contest;
        std::uint8_t step;
        std::int32_t report;
        bool with_me;
        const char* text;
    };
    // Plain reports are limited to -30 and +30 and carry a sign and two digits, so -35 is sent as
    // -30 and 0 as +00. In ROUNDUP and EU_VHF the report becomes a strength digit that grows with
    // it: -30 gives 2, -7 gives 4 and 20 gives 9.
    const Case cases[] = {
        {std::nullopt, 1, 0, false, "K1ABC DL1ABC JO40"},
        {std::nullopt, 2, -7, false, "K1ABC DL1ABC -07"},
        {std::nullopt, 2, 0, false, "K1ABC DL1ABC +00"},
        {std::nullopt, 2, 3, false, "K1ABC DL1ABC +03"},
        {std::nullopt, 2, -35, false, "K1ABC DL1ABC -30"},
        {std::nullopt, 2, 41, false, "K1ABC DL1ABC +30"},
        {std::nullopt, 3, -12, false, "K1ABC DL1ABC R-12"},
        {std::nullopt, 4, 0, false, "K1ABC DL1ABC RR73"},
        {std::nullopt, 5, 0, false, "K1ABC DL1ABC 73"},
        {std::nullopt, 2, -7, true, "IU2ABC DL1ABC -07"},
        {Contest::WW_DIGI, 1, 0, false, "K1ABC DL1ABC JO40"},
        {Contest::WW_DIGI, 3, 0, false, "K1ABC DL1ABC R JO40"},
        {Contest::WW_DIGI, 4, 0, false, "K1ABC DL1ABC RR73"},
        {Contest::ROUNDUP, 2, -7, false, "K1ABC DL1ABC 549 0273"},
        {Contest::ROUNDUP, 3, 20, true, "IU2ABC DL1ABC R 599 0273"},
        {Contest::FIELD_DAY, 2, 0, false, "K1ABC DL1ABC 1D DX"},
        {Contest::EU_VHF, 2, -7, false, "<K1ABC> <DL1ABC> 540273 JO40QS"},
        {Contest::EU_VHF, 3, -30, false, "<K1ABC> <DL1ABC> R 520273 JO40QS"},
        {Contest::NA_VHF, 3, 0, false, "K1ABC DL1ABC R JO40"},
    };
    for (const auto& c : cases) {
        Station st = station("DL1ABC", "JO40", Qso{c.with_me ? "" : "K1ABC", 0, c.with_me, c.step}, 0);
        st.report = c.report;
        EXPECT_EQ(sent_text(st, c.contest), c.text);
    }
}

// The exchange depends only on contest, call and locator, so a station repeats the same one
// throughout. VE3ABC and VE3ABD share a locator yet get ON and QC, so the area is picked from the
// call and not from the place.
TEST(SimMessages, StationExchanges) {
    struct Case {
        Contest contest;
        const char* call;
        const char* grid;
        const char* exchange;
    };
    const Case cases[] = {
        {Contest::ROUNDUP, "VE3ABC", "FN03", "ON"},         {Contest::ROUNDUP, "VE3ABD", "FN03", "QC"},
        {Contest::ROUNDUP, "K1ABC", "FN42", "NY"},          {Contest::ROUNDUP, "W2RA", "FN31", "OH"},
        {Contest::ROUNDUP, "DL1ABC", "JO40", "0273"},       {Contest::FIELD_DAY, "VE3ABC", "FN03", "5B VA"},
        {Contest::FIELD_DAY, "W2RA", "FN31", "2B OH"},      {Contest::FIELD_DAY, "DL1ABC", "JO40", "1D DX"},
        {Contest::EU_VHF, "DL1ABC", "JO40", "0273 JO40QS"}, {Contest::WW_DIGI, "DL1ABC", "JO40", "JO40"},
        {Contest::ARRL_DIGI, "K1ABC", "FN42", "FN42"},      {Contest::NA_VHF, "K1ABC", "FN42", "FN42"},
    };
    for (const auto& c : cases) EXPECT_EQ(station_exchange(c.contest, c.call, c.grid), c.exchange) << c.call;
    // The country is read from the upper-cased call, while the hash takes the call as it stands.
    const std::string lower = station_exchange(Contest::FIELD_DAY, "ve3abc", "FN03");
    // The lower-case call hashes differently, so only the form is checked: a digit from 1 to 5 and
    // a class letter. The text must differ from 1D DX, which is what a call outside the US and
    // Canada would get.
    ASSERT_GE(lower.size(), 4u);
    EXPECT_TRUE(lower[0] >= '1' && lower[0] <= '5') << lower;
    EXPECT_NE(std::string_view("ABDE").find(lower[1]), std::string_view::npos) << lower;
    EXPECT_NE(lower, "1D DX");
}

// A reset clears the schedule and takes the new mode but keeps the contest, and the generator runs
// on from where it was. Two resets in a row therefore give two different populations.
TEST(SimReset, NewPopulationSameGenerator) {
    Sim sim = Sim::create(37, 0);
    const auto initial = sim.stations;
    sim.contest = Contest::ROUNDUP;
    sim.build_schedule(BASE_PERIOD, MY_CALL);
    const auto first = sim.stations;
    sim.reset(1);
    EXPECT_EQ(sim.mode, 1);
    EXPECT_EQ(sim.period, NO_PERIOD);
    EXPECT_TRUE(sim.transmissions.empty());
    EXPECT_TRUE(sim.phases.empty());
    EXPECT_EQ(sim.contest, Contest::ROUNDUP);
    const auto second = sim.stations;
    sim.reset(1);
    EXPECT_EQ(sim.stations.size(), 26u);
    EXPECT_NE(second, sim.stations);
    EXPECT_NE(first, second);
    // Reseeding would have given the starting population again.
    EXPECT_EQ(Sim::create(37, 0).stations, initial);
    EXPECT_NE(second, initial);
}

// An empty population is valid input: the lists stay empty, and the period still moves on.
TEST(SimSchedule, NoStationsNoTransmissions) {
    Sim sim = sim_with(41, {});
    sim.build_schedule(BASE_PERIOD, MY_CALL);
    EXPECT_TRUE(sim.transmissions.empty());
    EXPECT_TRUE(sim.phases.empty());
    EXPECT_EQ(sim.period, BASE_PERIOD);
}

TEST(SimSchedule, SignalWalkStaysInRange) {
    Sim sim = sim_with(
        43, {station("DL1ABC", "JO40", Cq{0}, 0, 1000.0f, 7.9f), station("K1ABC", "FN42", Cq{0}, 0, 1500.0f, -25.9f)});
    // Seven turns stay below the eight calls of a CQ run, so both stations keep sending
    // throughout. They start 0.1 inside the limits of 8 and -26, where even a small step of the
    // walk would cross them without a clamp.
    for (std::int64_t p = BASE_PERIOD; p < BASE_PERIOD + 14; p += 2) {
        sim.build_schedule(p, MY_CALL);
        for (const Station& st : sim.stations) {
            EXPECT_GE(st.snr, -26.0f);
            EXPECT_LE(st.snr, 8.0f);
        }
        for (const Transmission& tx : sim.transmissions) {
            const Station& st = sim.stations[*sim.find_station(tx.call)];
            // A transmission carries the signal level after this period's walk, rounded to a whole
            // number. Its time offset varies a little around the station's own, while the
            // frequency is taken over exactly.
            EXPECT_EQ(tx.snr, std::lround(st.snr));
            EXPECT_NEAR(tx.dt, st.dt, 0.14f);
            EXPECT_EQ(tx.freq, st.freq);
        }
    }
}

}  // namespace
}  // namespace kyb_wom::sim
