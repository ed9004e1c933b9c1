// Contest sessions derived from the log and the contest state of the engine: switching contests, the
// exchange to send, the check of a logged contest QSO, the partner's recalled exchange, the worked tables and
// the choice of the next waiting caller.
#include <gtest/gtest.h>

#include "app/contest_ui/contest_ui.hpp"
#include "app/ui/palette.hpp"
#include "engine_support.hpp"

namespace kyb_wom::app {
namespace {

using contest::Contest;
using contest_ui::Session;

// In seconds, the unit of the log's times.
constexpr double HOUR = 3600.0;

struct ContestUi : EngineTest {
    // The age is counted back from the test clock to the end of the QSO. Sessions go by that end
    // time, so the start is left unset.
    LogEntry qso(const std::string& key, const std::string& call, double ago, std::string exch_sent = "",
                 std::string band = "20 m") const {
        LogEntry e;
        e.contest = key;
        e.call = call;
        e.band = std::move(band);
        e.grid = "JO62";
        e.exch_sent = std::move(exch_sent);
        e.exch_rcvd = "JO62";
        e.rst_sent = "59";
        e.time_off = clock.now() - ago;
        return e;
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : std::string(); }
};

TEST(SerialOf, LeadingNumberOfTheExchange) {
    // Leading blanks and a plus are accepted, a minus is not, and the digits must end at a blank
    // or at the end of the text, so "1D DX" has no serial. 4294967295 is the largest 32-bit value,
    // and one more gives none instead of wrapping to 0.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0012 JN45", 12},           {"599", 599},       {"  +7 X", 7},        {"JN45", std::nullopt},
        {"1D DX", std::nullopt},     {"", std::nullopt}, {"-3", std::nullopt}, {"4294967296", std::nullopt},
        {"4294967295", 4294967295u},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(contest_ui::serial_of(text), want) << text;
}

TEST_F(ContestUi, SessionsSplitAtSeventyTwoHoursAndAtTheResetMark) {
    EXPECT_TRUE(app->contest_sessions().empty());
    EXPECT_EQ(app->picked_session(), std::nullopt);

    // QB1BB ends one second short of 72 h after QA1AA and joins it, while QD1DD ends exactly 72 h
    // after QB1BB and opens a new session. The entry without a key and the one with the key in
    // lower case belong to no session.
    app->log = {qso("WW-DIGI", "QA1AA", 200 * HOUR), qso("WW-DIGI", "QB1BB", 200 * HOUR - (72 * HOUR - 1)),
                qso("", "QC1CC", 100 * HOUR),        qso("WW-DIGI", "QD1DD", 200 * HOUR - (72 * HOUR - 1) - 72 * HOUR),
                qso("ww-digi", "QE1EE", 10 * HOUR),  qso("ROUNDUP", "QF1FF", 9 * HOUR)};
    const auto sessions = app->contest_sessions();
    ASSERT_EQ(sessions.size(), 3u);
    // The indices are positions in the whole log, not among the contest entries, so the later
    // sessions hold 3 and 5.
    EXPECT_EQ(sessions[0], (Session{{0, 1}, Contest::WW_DIGI}));
    EXPECT_EQ(sessions[1], (Session{{3}, Contest::WW_DIGI})) << "exactly 72 h later is a new session";
    EXPECT_EQ(sessions[2], (Session{{5}, Contest::ROUNDUP}));

    // The reset mark opens a new session for an entry at or after it.
    app->log = {qso("WW-DIGI", "QA1AA", 2 * HOUR), qso("WW-DIGI", "QB1BB", HOUR), qso("WW-DIGI", "QC1CC", HOUR)};
    // The entries are an hour apart, so only the mark can split them. The last two end at the same
    // moment, exactly on it, and both go to the new session.
    app->contest_config.start = app->log[1].time_off;
    const auto reset = app->contest_sessions();
    ASSERT_EQ(reset.size(), 2u);
    EXPECT_EQ(reset[1].indices, (std::vector<std::size_t>{1, 2}));
}

TEST_F(ContestUi, SessionsFollowEndTimesNotLogOrderAndInterleave) {
    // The log is deliberately out of time order. The indices within a session follow the end
    // times, giving 2 before 0, and the Roundup QSO that falls between the two does not split
    // them.
    app->log = {qso("WW-DIGI", "QB1BB", HOUR), qso("ROUNDUP", "QC1CC", 1.5 * HOUR), qso("WW-DIGI", "QA1AA", 2 * HOUR)};
    const auto sessions = app->contest_sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0], (Session{{2, 0}, Contest::WW_DIGI}));
    EXPECT_EQ(sessions[1], (Session{{1}, Contest::ROUNDUP}));
}

TEST_F(ContestUi, CurrentSessionAndPick) {
    app->log = {qso("ROUNDUP", "QA1AA", 100 * HOUR), qso("WW-DIGI", "QB1BB", 2 * HOUR)};
    // contest_log gives only the session still current in the running contest, while
    // picked_session also finds finished ones, so the two can disagree.
    EXPECT_TRUE(app->contest_log().empty()) << "no contest runs";
    EXPECT_EQ(app->picked_session()->contest, Contest::WW_DIGI) << "the newest session of any contest";
    // The contest is set directly, which avoids the resets, toast and refresh of set_contest.
    app->contest = contest::to_byte(Contest::ROUNDUP);
    EXPECT_TRUE(app->contest_log().empty()) << "the running contest's session ended 72 h ago or more";
    EXPECT_EQ(app->picked_session()->contest, Contest::ROUNDUP);
    app->contest = contest::to_byte(Contest::WW_DIGI);
    ASSERT_EQ(app->contest_log().size(), 1u);
    EXPECT_EQ(app->contest_log()[0].call, "QB1BB");

    app->contest_state.session_pick = std::pair{Contest::ROUNDUP, contest_ui::pick_time(app->log[0].time_off)};
    EXPECT_EQ(app->picked_session()->contest, Contest::ROUNDUP);
    // No session begins at this time, so the choice falls back to the newest session of the
    // running contest.
    app->contest_state.session_pick = std::pair{Contest::ROUNDUP, std::int64_t{1}};
    EXPECT_EQ(app->picked_session()->contest, Contest::WW_DIGI) << "a vanished pick falls back";
}

TEST_F(ContestUi, SwitchingSetsTheSerialResetsTheQsoFlowAndTells) {
    // The older entry has the higher serial. The next one must be 42, one above the highest sent,
    // since continuing from the newest entry would give 8 and use numbers again.
    app->log = {qso("ROUNDUP", "QA1AA", 3 * HOUR, "0041 OH"), qso("ROUNDUP", "QB1BB", 2 * HOUR, "0007 OH")};
    // From here on, traces of a QSO in progress are planted, along with a contest name, so the
    // checks after the switch see them cleared and not merely empty from the start.
    app->fh_mode = 1;
    app->callers = {Caller{"QC1CC", "", 0, 0}};
    app->hounds = {Hound{"QD1DD", "", "", "", 0, 0, 0, 0}};
    app->contest_state.queue = {decode_of("Q1KMN QE1EE JO62")};
    app->contest_state.rr73_call = "QF1FF";
    app->contest_state.grids["QG1GG"] = "JO40";
    app->qso_active = true;
    app->contest_config.name = "typed";
    app->set_contest(Contest::ROUNDUP);
    EXPECT_EQ(app->contest_config.serial, 42u);
    EXPECT_EQ(app->contest_config.kind, Contest::ROUNDUP);
    EXPECT_EQ(app->contest_config.name, "") << "the typed name belonged to another contest";
    EXPECT_EQ(app->fh_mode, 0);
    EXPECT_TRUE(app->callers.empty());
    EXPECT_TRUE(app->hounds.empty());
    EXPECT_TRUE(app->contest_state.queue.empty());
    EXPECT_EQ(app->contest_state.rr73_call, std::nullopt);
    EXPECT_FALSE(app->qso_active);
    EXPECT_EQ(app->contest_state.grids.size(), 1u) << "what was decoded outlives the switch";
    EXPECT_EQ(app->sim.contest, Contest::ROUNDUP);
    EXPECT_EQ(toast_text(), "Contest FT / RTTY Roundup: messaggi, sequenza e registro sono pronti");
    EXPECT_EQ(app->current_toast->color, VIOLET());
    EXPECT_EQ(app->tx_msgs[5].substr(0, 6), "CQ RU ");
    // The switch also rebuilds the worked table from the log, here for the two calls of the
    // Roundup session.
    EXPECT_EQ(app->contest_state.bands.size(), 2u);

    app->current_toast.reset();
    // A value that the log would not give: had the switch run again, the serial would be back at
    // 42.
    app->contest_config.serial = 99;
    app->set_contest(Contest::ROUNDUP);
    EXPECT_EQ(app->current_toast, std::nullopt) << "the running contest: nothing happens";
    EXPECT_EQ(app->contest_config.serial, 99u);

    app->set_contest(Contest::WW_DIGI);
    EXPECT_EQ(app->contest_config.serial, 1u) << "a session without serials";
    app->set_contest(std::nullopt);
    EXPECT_EQ(toast_text(), "Contest spento: tornano i QSO normali");
    EXPECT_EQ(app->current_toast->color, MUTED());
    EXPECT_EQ(app->contest, NO_CONTEST);
    EXPECT_EQ(app->sim.contest, std::nullopt);
    // Without a contest there is no current session, so the worked table and the score are emptied
    // instead of keeping the last contest's values.
    EXPECT_TRUE(app->contest_state.bands.empty());
    EXPECT_EQ(app->contest_state.score, contest::Score{});
}

TEST_F(ContestUi, SentExchangeIsRepeatedWithinFifteenMinutesOnTheSameBand) {
    app->contest = contest::to_byte(Contest::ROUNDUP);
    app->contest_config.state = "OH";
    app->report_snr = -12;
    // The report and exchange of a first contact, made from the current signal and settings.
    // Wherever an earlier QSO must not be repeated, the result has to equal this pair.
    const auto fresh = std::pair{contest::contest_rst(Contest::ROUNDUP, -12),
                                 app->contest_config.my_exchange(Contest::ROUNDUP, "JN35")};
    EXPECT_EQ(app->contest_sent(Contest::ROUNDUP, "QF2RTW"), fresh);

    // Ten minutes old and on the same band, so the partner must get the same numbers again. The
    // report 579 differs from the fixture's default and shows that the logged one is used.
    LogEntry earlier = qso("ROUNDUP", "QF2RTW", 600, "0017 OH");
    earlier.rst_sent = "579";
    app->log = {earlier};
    EXPECT_EQ(app->contest_sent(Contest::ROUNDUP, "QF2RTW"), (std::pair<std::string, std::string>{"579", "0017 OH"}));
    // Exactly 900 s is already too old.
    app->log[0].time_off = clock.now() - 900;
    EXPECT_EQ(app->contest_sent(Contest::ROUNDUP, "QF2RTW"), fresh);
    app->log[0].time_off = clock.now() - 600;
    app->log[0].band = "40 m";
    EXPECT_EQ(app->contest_sent(Contest::ROUNDUP, "QF2RTW"), fresh);
    app->log[0].band = "20 m";
    // The entry matches again in age and band, but 20 newer ones now follow it, so the search back
    // through the log stops before reaching it.
    for (int i = 0; i < 20; ++i) app->log.push_back(qso("ROUNDUP", "QA" + std::to_string(i) + "AA", 10));
    EXPECT_EQ(app->contest_sent(Contest::ROUNDUP, "QF2RTW"), fresh) << "20 newer entries in between";
}

TEST_F(ContestUi, CheckNormalisesAndCountsTheSerialOnce) {
    LogEntry ww = qso("WW-DIGI", "QF2RTW", 0);
    // The locator decides the received exchange: it is cut to four characters and replaces
    // whatever was typed.
    ww.grid = "JN45AB";
    ww.exch_rcvd = "typed";
    app->contest_check(ww);
    EXPECT_EQ(ww.exch_rcvd, "JN45");
    ww.grid.clear();
    app->contest_check(ww);
    // A contest QSO that lacks what the contest requires is still kept, but as a normal one, with
    // the contest key and the sent exchange cleared.
    EXPECT_EQ(ww.contest, "") << "no locator: a normal QSO";
    EXPECT_EQ(ww.exch_sent, "");

    app->contest_config.serial = 100;
    LogEntry vhf = qso("EU-VHF", "QF2RTW", 0, " 0123 jn45ab ");
    vhf.exch_rcvd = " 0044 jo62ab ";
    app->contest_check(vhf);
    // Blanks at the ends are removed and letters put in upper case, while the leading zeros of the
    // serial stay.
    EXPECT_EQ(vhf.exch_sent, "0123 JN45AB");
    EXPECT_EQ(vhf.exch_rcvd, "0044 JO62AB");
    // The serial moves to one above the number sent, 123 + 1, but only upwards. Checking the same
    // entry again therefore leaves 124, and a counter already at 200 is not pulled back.
    EXPECT_EQ(app->contest_config.serial, 124u);
    app->contest_check(vhf);
    EXPECT_EQ(app->contest_config.serial, 124u);
    app->contest_config.serial = 200;
    app->contest_check(vhf);
    EXPECT_EQ(app->contest_config.serial, 200u);

    LogEntry normal = qso("", "QF2RTW", 0, " x ");
    app->contest_check(normal);
    // An entry without a contest key is left untouched, blanks included.
    EXPECT_EQ(normal.exch_sent, " x ");
}

TEST_F(ContestUi, RecallFillsThePartnerFromTheTables) {
    app->dx_call = "QF2RTW";
    app->plain_report = true;
    // Left over from an earlier partner. It has to go even when no contest runs, or it could be
    // taken for the new partner's exchange.
    app->dx_exchange2 = "old";
    app->contest_state.exchanges["QF2RTW"] = contest::Exchange{"559", "OH", false};
    app->contest_state.grids["QF2RTW"] = "EN52";
    app->contest_recall();
    EXPECT_FALSE(app->plain_report);
    EXPECT_EQ(app->dx_exchange2, "") << "no contest: only cleared";
    EXPECT_EQ(app->dx_grid, "");

    app->contest = contest::to_byte(Contest::ROUNDUP);
    app->contest_recall();
    EXPECT_EQ(app->dx_report, "559");
    EXPECT_EQ(app->dx_exchange2, "OH");
    EXPECT_EQ(app->dx_grid, "EN52");
    app->dx_grid = "FN42";
    app->contest_recall();
    // The table still says EN52: it fills an empty locator but does not replace one already set.
    EXPECT_EQ(app->dx_grid, "FN42") << "a known locator stays";
}

TEST_F(ContestUi, RefreshBuildsBandsMultipliersAndScoreOfTheCurrentSession) {
    // The second entry has the first call in lower case on another band. Both must land under the
    // one key QA1AA, with the bands held as the numbers 20 and 40.
    app->log = {qso("WW-DIGI", "QA1AA", 2 * HOUR), qso("WW-DIGI", "qa1aa", HOUR, "", "40 m"),
                qso("WW-DIGI", "QB1BB", HOUR)};
    app->log[2].grid = "JO40";
    app->contest = contest::to_byte(Contest::WW_DIGI);
    app->contest_refresh();
    EXPECT_EQ(app->contest_state.bands.at("QA1AA"), (std::unordered_set<std::uint32_t>{20, 40}));
    std::vector<contest::Qso> qsos;
    // All three entries belong to the current session, so scoring the whole log gives the expected
    // value.
    for (const LogEntry& e : app->log) qsos.push_back(KybApp::contest_qso(e));
    EXPECT_EQ(app->contest_state.score, contest::score(Contest::WW_DIGI, "JN35", qsos));
    EXPECT_FALSE(app->contest_state.mults.empty());
}

TEST_F(ContestUi, NextCallerRanksNewOnTheBandFirstThenMultiplierPointsAndSnr) {
    app->contest = contest::to_byte(Contest::WW_DIGI);
    // Callers are handed out only while this is set, and the end of the test turns it off.
    app->qso_active = true;
    // QA1AA has by far the strongest signal, but having been worked on 20 m already it must still
    // rank last.
    app->contest_state.bands["QA1AA"] = {20};  // worked on this band already
    app->contest_state.grids["QA1AA"] = "PM95";
    app->contest_state.grids["QB1BB"] = "JN45";
    app->contest_state.grids["QC1CC"] = "JN45";
    sim::Decode stale = decode_of("Q1KMN QD1DD JO40", 900, 20);
    // Six periods back is too old and five is still accepted. The stale caller has a strong
    // signal, so it is seen to be dropped for its age and not for its rank.
    stale.period = START_SLOT - 6;
    sim::Decode edge = decode_of("Q1KMN QE1EE JN45", 900, -30);
    edge.period = START_SLOT - 5;
    app->contest_state.grids["QE1EE"] = "JN45";
    app->contest_state.queue = {decode_of("Q1KMN QA1AA PM95", 1000, 20), decode_of("Q1KMN QB1BB JN45", 1100, -5), stale,
                                decode_of("Q1KMN QC1CC JN45", 1200, -5), edge};
    const auto best = app->contest_next_caller();
    ASSERT_TRUE(best);
    // QB1BB and QC1CC tie on band, multiplier, points and SNR, so their place in the queue
    // decides. QE1EE has the same locator but loses with -30 dB against -5.
    EXPECT_EQ(best->text, "Q1KMN QC1CC JN45") << "equal keys: the later caller";
    // Five callers were waiting: one was too old and the best one was taken out. The rest stay
    // sorted from worst to best, so the next in line is at the back.
    ASSERT_EQ(app->contest_state.queue.size(), 3u) << "the stale caller is dropped";
    EXPECT_EQ(app->contest_state.queue[0].text, "Q1KMN QA1AA PM95") << "worked on the band ranks lowest";
    EXPECT_EQ(app->contest_state.queue.back().text, "Q1KMN QB1BB JN45");

    app->qso_active = false;
    EXPECT_EQ(app->contest_next_caller(), std::nullopt) << "only while calling CQ";
    // Refusing a caller leaves the queue as it was.
    EXPECT_EQ(app->contest_state.queue.size(), 3u);
}

TEST_F(ContestUi, ValueOfACaller) {
    app->contest_state.grids["QB1BB"] = "JN45";
    const auto [mult, points] = app->contest_value(Contest::WW_DIGI, "QB1BB");
    EXPECT_TRUE(mult);
    EXPECT_EQ(points, Contest(Contest::WW_DIGI).points("JN35", "JN45"));
    // Points depend on the distance between the locators, so a caller whose locator has not been
    // decoded counts 0.
    EXPECT_EQ(app->contest_value(Contest::WW_DIGI, "QX1XX").second, 0u) << "no locator known";
    // The key comes from the contest's own mult function, so it has the form that the lookup uses.
    // Once it is in the set, the same caller no longer brings a new multiplier.
    app->contest_state.mults.insert(*Contest(Contest::WW_DIGI).mult("QB1BB", "JN45", "20 m", ""));
    EXPECT_FALSE(app->contest_value(Contest::WW_DIGI, "QB1BB").first);
}

}  // namespace
}  // namespace kyb_wom::app
