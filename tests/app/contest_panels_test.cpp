// The contest card and the Contest and Log tabs: what they show for a state, the restart's two clicks, the
// session choice, and the test QSO.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "app/contest_ui/contest_ui.hpp"
#include "app/contest_ui/contest_view.hpp"
#include "app/format.hpp"
#include "app/windows/log_tab_view.hpp"
#include "app/windows/settings_tabs.hpp"
#include "logbook/logbook.hpp"
#include "panel_support.hpp"
#include "platform/udp_socket.hpp"

namespace kyb_wom::app {
namespace {

using contest::Contest;

// Builds an FT8 entry that ended at t and began a minute earlier. The key goes into the entry as
// it is, so a test can mix contests in one log by passing different keys.
LogEntry contest_entry(std::string call, std::string key, double t, std::string band = "20 m") {
    LogEntry e;
    e.call = std::move(call);
    e.grid = "JO40";
    e.band = std::move(band);
    e.mode = "FT8";
    e.freq_mhz = 14.0755;
    e.time_on = t - 60;
    e.time_off = t;
    e.contest = std::move(key);
    e.exch_sent = "JN35";
    e.exch_rcvd = "JO40";
    return e;
}

// Keeps the order of the figures, so comparing with a list checks their order on the card as well
// as their captions.
std::vector<std::string> captions(const CardView& v) {
    std::vector<std::string> out;
    for (const auto& f : v.figures) out.push_back(f.caption);
    return out;
}

struct Card : EngineTest {};
struct LogTab : ::testing::Test {};

TEST_F(Card, FiguresFollowTheContestsScoring) {
    // Contests without multipliers show two figures, the others add MOLTIPL. and TOTALE. The tests
    // below index into this order, so TOTALE is figure 3.
    const std::pair<Contest, std::vector<std::string>> cases[] = {
        {Contest::WW_DIGI, {"QSO", "PUNTI", "MOLTIPL.", "TOTALE"}},
        {Contest::ARRL_DIGI, {"QSO", "PUNTI"}},
        {Contest::ROUNDUP, {"QSO", "PUNTI", "MOLTIPL.", "TOTALE"}},
        {Contest::FIELD_DAY, {"QSO", "PUNTI"}},
        {Contest::EU_VHF, {"QSO", "PUNTI"}},
        {Contest::NA_VHF, {"QSO", "PUNTI", "MOLTIPL.", "TOTALE"}},
    };
    for (const auto& [c, want] : cases) EXPECT_EQ(captions(contest_card_view(*app, c, ENGINE_START)), want);
    // The score is put straight into the contest state while the log holds no contest entry, so
    // the figures and can_save can only come from the stored score.
    app->contest_state.score = contest::Score{1234567, 0, 3, 1234567, 1234567};
    const CardView v = contest_card_view(*app, Contest::WW_DIGI, ENGINE_START);
    EXPECT_EQ(v.figures[0].value, "1234567") << "QSO is never grouped";
    EXPECT_EQ(v.figures[1].value, "1234567") << "PUNTI is never grouped";
    EXPECT_EQ(v.figures[3], (CardFigure{"TOTALE", "1.234.567", GREEN()}));
    EXPECT_TRUE(v.can_save);
}

TEST_F(Card, LinesOfTheCard) {
    app->set_contest(Contest::WW_DIGI);
    // The restart mark lies half an hour back, inside the last hour, so the two limits on the
    // hourly count can be told apart.
    app->contest_config.start = ENGINE_START - 1800;
    app->log = {contest_entry("Q2A", "WW-DIGI", ENGINE_START - 3700),  // more than an hour ago
                contest_entry("Q2B", "WW-DIGI", ENGINE_START - 1900),  // before the restart mark
                contest_entry("Q2C", "WW-DIGI", ENGINE_START - 1800),  // at the mark
                contest_entry("Q2D", "ROUNDUP", ENGINE_START - 60),    // another contest
                contest_entry("Q2E", "WW-DIGI", ENGINE_START - 30)};
    // Duplicates are read from the stored score and not counted from the log: no call appears
    // twice in the entries above.
    app->contest_state.score.dupes = 2;
    // The third message names no caller, so the waiting line must list two calls from a queue of
    // three.
    app->contest_state.queue = {decode_of("Q1KMN Q3AA JO40"), decode_of("Q1KMN Q3BB JO41"), decode_of("TNX")};
    const CardView v = contest_card_view(*app, Contest::WW_DIGI, ENGINE_START);
    ASSERT_GE(v.lines.size(), 3u);
    // Two of the five entries count. Q2A is 3700 s old and so beyond the hour, Q2B ended 100 s
    // before the mark, and Q2D belongs to another contest. Q2C sits exactly on the mark and is
    // included, as is Q2E.
    EXPECT_EQ(v.lines[0], (Shown{"Ultima ora: 2 QSO  ·  doppi: 2", MUTED()}));
    EXPECT_EQ(v.lines[1], (Shown{"Il tuo scambio:  JN35", ACCENT()}));
    EXPECT_EQ(v.lines[2], (Shown{"In attesa: Q3AA, Q3BB", AMBER()}));
    // Exactly three lines also proves that WW Digi on 20 m draws no band warning or exchange
    // problem.
    EXPECT_EQ(v.lines.size(), 3u);
    // The log was assigned after set_contest and the score was not rebuilt, so it still counts no
    // QSO and there is nothing to save, although the log has WW-DIGI entries.
    EXPECT_FALSE(v.can_save);

    // EU-VHF on 20 m: the band warning; Roundup with a wrong state: its problem in red.
    const CardView vhf = contest_card_view(*app, Contest::EU_VHF, ENGINE_START);
    // Only the 18 characters of the caption are compared, which leaves the exchange itself out of
    // this check.
    EXPECT_EQ(vhf.lines[1].text.substr(0, 18), "Prossimo scambio: ");
    EXPECT_NE(std::find(vhf.lines.begin(), vhf.lines.end(), Shown{"I 20 m non valgono per questo contest.", AMBER()}),
              vhf.lines.end());
    app->contest_config.state = "XX";
    const CardView ru = contest_card_view(*app, Contest::ROUNDUP, ENGINE_START);
    // The exchange problem is expected as the last line, so a line appended after it would break
    // this check.
    EXPECT_EQ(ru.lines.back().color, RED());
}

// The first click only arms the restart, and a second one within six seconds carries it out. The
// click at +7 is too late and arms it afresh, so the one at +12.9 comes 5.9 s after that and
// restarts: the serial goes back to 1 and the click's own time becomes the start mark.
TEST_F(Card, RestartNeedsTwoClicksWithinSixSeconds) {
    app->set_contest(Contest::ROUNDUP);
    app->contest_config.serial = 42;
    app->restart_click(ENGINE_START);
    EXPECT_TRUE(app->contest_restart_armed_until);
    app->restart_click(ENGINE_START + 7);  // too late: armed again
    EXPECT_EQ(app->contest_config.serial, 42u);
    EXPECT_EQ(app->contest_config.start, 0.0);
    app->restart_click(ENGINE_START + 12.9);
    EXPECT_EQ(app->contest_config.serial, 1u);
    EXPECT_EQ(app->contest_config.start, ENGINE_START + 12.9);
    EXPECT_FALSE(app->contest_restart_armed_until);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, "Contest ricominciato da zero");
}

// Clicks go to widget ids built below the settings window. open_on draws two frames first, so the
// tab has been laid out before a test clicks in it.
struct Tabs : PanelTest {
    ImGuiID body(std::initializer_list<IdPart> parts) const { return in_window("Impostazioni/", parts); }
    void open_on(std::uint8_t tab) {
        app->open_settings(tab);
        frame_once();
        frame_once();
    }
};

TEST_F(Tabs, ContestTabWithoutContestAndWithSessions) {
    EXPECT_EQ(contest_note(std::nullopt).substr(0, 19), "Scegli un contest: ");
    EXPECT_EQ(contest_note(Contest::FIELD_DAY),
              "Si scambiano classe e sezione (fuori dal Nord America: 1D DX). Due punti a QSO.");
    app->log = {contest_entry("Q2A", "EU-VHF", ENGINE_START - 9 * 86400, "2 m"),
                contest_entry("Q2B", "WW-DIGI", ENGINE_START - 100),
                contest_entry("Q2C", "WW-DIGI", ENGINE_START - 50)};
    const auto sessions = app->contest_sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // The label takes its date from the first QSO of the session, 100 s before the start, and
    // counts both entries.
    EXPECT_EQ(session_label(*app, sessions[1]),
              "World Wide Digi  ·  " + fmt_time(ENGINE_START - 100, "%d/%m/%Y") + "  ·  2 QSO");
    // The buttons name the file kind of the picked session, not of the running contest.
    app->set_contest(Contest::WW_DIGI);
    // Nothing is picked yet, so the session of the running contest is used.
    EXPECT_EQ(save_kind(app->picked_session()), "Cabrillo");
    // A pick is a contest together with the time of the session's first QSO, not an index, so it
    // still means the same session when the list changes.
    app->contest_state.session_pick = std::pair{Contest::EU_VHF, contest_ui::pick_time(app->log[0].time_off)};
    EXPECT_EQ(app->picked_session(), sessions[0]);
    EXPECT_EQ(save_kind(app->picked_session()), "EDI");
    open_on(6);  // drawn with sessions of two contests
}

TEST_F(Tabs, ChoosingAContestInTheTabSwitchesIt) {
    open_on(6);
    click(body({"World Wide Digi"}));
    // The running contest is stored as a plain index, with NO_CONTEST standing for none.
    EXPECT_EQ(app->contest, Contest(Contest::WW_DIGI).index());
    click(body({"Nessuno"}));
    EXPECT_EQ(app->contest, NO_CONTEST);
}

TEST_F(Tabs, TestQsoIsSentWithForwardingOffAndLeavesItOff) {
    // Port 0 lets the system choose a free port, which is read back below for the forwarding
    // settings.
    auto listener = platform::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(listener) << listener.error();
    // A datagram that does not arrive fails the test after five seconds instead of blocking it.
    ASSERT_TRUE(listener->set_recv_timeout(std::chrono::seconds(5)));
    open_on(5);
    // The blanks around the host must not stop the sending, yet the toast repeats the host as
    // typed, hence the double space it is compared with.
    app->fwd_host = " 127.0.0.1 ";
    app->fwd_port = listener->local_port();
    click(body({"Prova: invia un QSO di prova"}));
    EXPECT_FALSE(app->fwd_enabled);
    ASSERT_TRUE(app->current_toast);
    EXPECT_EQ(app->current_toast->text, fmt::format("QSO di prova inviato a  127.0.0.1 :{}", app->fwd_port));
    std::array<std::byte, 2048> buf{};
    // The socket was bound before the click, so the system holds the datagram until it is read
    // here on the same thread.
    auto got = listener->receive(buf);
    ASSERT_TRUE(got && *got) << "no datagram";
    const auto records = logbook::parse_adif(std::string(reinterpret_cast<const char*>(buf.data()), (*got)->size));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("CALL"), "TEST1X");
    EXPECT_TRUE(app->log.empty()) << "the test QSO is not logged";

    app->fwd_host = "";  // nowhere to send: said in red, never "inviato"
    click(body({"Prova: invia un QSO di prova"}));
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_TRUE(app->current_toast->text.starts_with("QSO di prova non inviato a :")) << app->current_toast->text;

    // The host was emptied above, so the address can only come from the preset button, which fills
    // in host and port together.
    click(body({"Ham Radio Deluxe Logbook (2333)"}));
    EXPECT_EQ(app->fwd_host, "127.0.0.1");
    EXPECT_EQ(app->fwd_port, 2333);
    click(body({"Log4OM, ADIF message (2234)"}));
    EXPECT_EQ(app->fwd_port, 2234);
}

TEST_F(LogTab, TestQsoEntryAndItsToast) {
    // The time given is the end of the QSO: it begins 60 s earlier, at 940. The power arrives as a
    // number and is stored as text.
    const LogEntry e = test_qso_entry("40 m", "FT4", 7.0475, 100, 1000.0);
    EXPECT_EQ(e.call, "TEST1X");
    EXPECT_EQ(e.grid, "JN45");
    EXPECT_EQ(e.band, "40 m");
    EXPECT_EQ(e.mode, "FT4");
    EXPECT_EQ(e.power, "100");
    EXPECT_EQ(e.rst_sent, "-10");
    EXPECT_EQ(e.comment, "Prova da KYB-WOM");
    EXPECT_EQ(e.time_on, 940.0);
    EXPECT_TRUE(e.contest.empty());
    EXPECT_FALSE(e.uploaded);
    // The same function words both outcomes: a failed status adds its error after the port and
    // turns the colour red.
    EXPECT_EQ(test_qso_toast("h", 9, util::ok_status()), (Shown{"QSO di prova inviato a h:9", ACCENT()}));
    EXPECT_EQ(test_qso_toast("nohost", 9, util::Err{"nome sconosciuto"}),
              (Shown{"QSO di prova non inviato a nohost:9: nome sconosciuto", RED()}));
}

}  // namespace
}  // namespace kyb_wom::app
