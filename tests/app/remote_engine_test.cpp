// The web remote as the frame loop runs it: a real server on a free port, requests over loopback, frames on
// the test clock.

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "app/engine_support.hpp"
#include "support/raw_http.hpp"

namespace kyb_wom::app {
namespace {

using testing::body_of;
using testing::RawClient;

// Runs the web remote end to end: remote_apply starts a server from the port and PIN fields, and
// the tests talk to it over HTTP. The server only accepts commands; the next frame carries them
// out and rebuilds the state document, so a test must run a frame between sending something and
// checking its effect. Port 0 lets the system pick a free port, which port() then reads back.
// command() does the sending and the frame in one step, while state() returns whatever document
// was published last.
struct RemoteEngine : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        app->remote_enabled = true;
        app->remote_port = 0;
        app->remote_pin = "2468";
        app->remote_apply();
        ASSERT_TRUE(app->remote) << app->remote_error;
    }
    std::uint16_t port() const { return app->remote->port(); }
    std::string send(std::string_view body) {
        const std::string req = "POST /api/cmd?pin=2468 HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + std::string(body);
        return body_of(RawClient::exchange(port(), req));
    }
    // Sends the commands, then runs one frame, which carries them out.
    void command(std::initializer_list<std::string_view> bodies) {
        // An ok means the command was accepted, not that it has taken effect.
        for (auto b : bodies) EXPECT_EQ(send(b), "ok") << b;
        clock.advance(0.02);
        gui.frame(*app, frame);
    }
    // The ordered JSON type keeps the keys as sent, which the test of the key order depends on.
    nlohmann::ordered_json state() {
        const std::string text = body_of(RawClient::exchange(port(), "GET /api/state?pin=2468 HTTP/1.1\r\n\r\n"));
        return nlohmann::ordered_json::parse(text);
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : ""; }
    sim::Decode decode(std::string text, std::uint64_t p, float hz) {
        sim::Decode d;
        d.label = "080000";
        d.text = std::move(text);
        d.period = p;
        d.freq = hz;
        d.snr = -7;
        return d;
    }
};

TEST_F(RemoteEngine, StartsOnlyWithAPin) {
    // An empty PIN does not stop the server: a six-digit one is generated and stored in the field.
    app->remote_pin = "";
    app->remote_apply();
    ASSERT_TRUE(app->remote);
    EXPECT_EQ(app->remote_pin.size(), 6u);
    EXPECT_EQ(app->remote_pin.find_first_not_of("0123456789"), std::string::npos);

    // Four characters as typed, but the blanks do not count, so only two are left and the server
    // is refused.
    app->remote_pin = " 12 ";
    app->remote_apply();
    EXPECT_FALSE(app->remote);
    EXPECT_EQ(app->remote_error, "serve un PIN di almeno 4 caratteri");

    app->remote_pin = "2468";
    app->remote_apply();
    ASSERT_TRUE(app->remote);
    // A second server takes a real port, so starting on that same port must fail. Only the start
    // of the error is compared, because the rest of the text comes from the system.
    auto blocker = remote::Remote::start(0, "9999");
    app->remote_port = blocker->port();
    app->remote_apply();
    EXPECT_FALSE(app->remote);
    EXPECT_EQ(app->remote_error.rfind(fmt::format("porta {} non disponibile: ", blocker->port()), 0), 0u)
        << app->remote_error;

    // Switching the remote off is no failure, so the error left from the taken port is cleared
    // too.
    app->remote_enabled = false;
    app->remote_apply();
    EXPECT_FALSE(app->remote);
    EXPECT_EQ(app->remote_error, "");
}

TEST_F(RemoteEngine, TransmitCommands) {
    command({"tx_on"});
    EXPECT_TRUE(app->tx_enabled);
    // Switching TX on from the phone restarts the watchdog, as its time is now later than the
    // engine's start.
    EXPECT_GT(app->watchdog_start, ENGINE_START);

    // Makes the current period look like one being transmitted; tx_off has to end it at once and
    // not just prevent the next one.
    app->tx_slot = app->slot;
    command({"tx_off"});
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_FALSE(app->tx_slot);

    command({"sel 2"});
    EXPECT_EQ(app->tx_sel, 2u);
    // Choosing a message leaves TX off, whereas cq both selects the CQ and switches TX on.
    EXPECT_FALSE(app->tx_enabled);
    command({"cq"});
    EXPECT_EQ(app->tx_sel, 5u);
    EXPECT_TRUE(app->tx_enabled);

    // Everything that can keep the transmitter busy is switched on together, so that a halt which
    // misses one of them fails.
    app->ptt_test = true;
    app->tune = true;
    app->contest_state.rr73_call = "K1ABC";
    command({"tx_on"});
    EXPECT_TRUE(state()["transmitting"].get<bool>());
    command({"halt"});
    EXPECT_FALSE(app->tx_enabled || app->tune || app->ptt_test || app->tx_slot || app->contest_state.rr73_call);
    EXPECT_EQ(toast_text(), "Trasmissione fermata (dal telefono)");

    // Both commands run in the same frame and round to half decibels: -7.3 becomes -7.5, and
    // -3.25, exactly halfway, goes away from zero to -3.5.
    command({"rx_gain -7.3", "tx_level -3.25"});
    EXPECT_EQ(app->rx_gain_db, -7.5f);
    EXPECT_EQ(app->tx_level_db, -3.5f);
}

TEST_F(RemoteEngine, TuneFromThePhoneStopsWhenThePhoneFallsSilent) {
    app->audio_out.emplace("prova", 48000, 0.0, std::make_shared<audio::OutState>(),
                           std::make_shared<audio::WaveSlot>(), nullptr);
    command({"tune"});
    EXPECT_TRUE(app->tune);
    // Polling keeps it on.
    for (int i = 0; i < 4; ++i) {
        frames_until(clock.now() + 5.0, 0.5);
        state();
    }
    EXPECT_TRUE(app->tune);
    frames_until(clock.now() + 16.0, 0.5);
    EXPECT_FALSE(app->tune);
    EXPECT_EQ(toast_text(), "Tune fermato: il telefono non risponde più");
    // A tune started on the PC is not the phone's to stop.
    app->tune = true;
    frames_until(clock.now() + 20.0, 0.5);
    EXPECT_TRUE(app->tune);
}

TEST_F(RemoteEngine, ReplyFindsTheRowAmongTheNewest400) {
    app->activity.push_back(ActRow{decode("Q1KMN K1ABC FN42", 7, 1200.0f)});
    // The wanted row and 399 others make exactly 400, so it is the oldest one still searched.
    for (int i = 0; i < 399; ++i) app->activity.push_back(ActRow{decode("CQ X" + std::to_string(i), 8, 500.0f)});
    // The row was heard at 1200 Hz and is asked for at 1202.5, so a small difference in frequency
    // is accepted.
    command({"reply 7 1202.5 Q1KMN K1ABC FN42"});
    EXPECT_EQ(app->dx_call, "K1ABC");
    app->dx_call.clear();
    // One more row, even a notice without a decode, pushes the wanted one to 401 back; now even
    // its exact frequency does not find it.
    app->activity.push_back(ActRow{std::string("080015")});
    command({"reply 7 1200 Q1KMN K1ABC FN42"});
    EXPECT_EQ(app->dx_call, "");
    EXPECT_EQ(toast_text(), "Stazione non più nella lista");
}

TEST_F(RemoteEngine, LogCommandsActOnTheEntryThePageShows) {
    command({"log_open"});
    EXPECT_FALSE(app->log_draft);
    EXPECT_EQ(toast_text(), "Nessun corrispondente da registrare");

    app->dx_call = "K1ABC";
    command({"log_open"});
    ASSERT_TRUE(app->log_draft);
    const auto shown = state()["log"];
    ASSERT_TRUE(shown.is_object());
    const std::string id = shown["id"];
    // The id is the QSO's start time rounded to whole seconds, which lets the engine tell which
    // entry the phone was showing.
    EXPECT_EQ(id, std::to_string(std::llround(app->log_draft->time_on)));

    // The PC confirmed A; B moved in: the phone's save for A must not land on B.
    LogEntry b = app->log_draft->clone();
    b.call = "K2BBB";
    // A different start time gives B a different id, so the page's old id no longer matches.
    b.time_on += 100;
    app->log_draft = b;
    command({"log_save\nid=" + id + "\ncall=K9ZZZ"});
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "K2BBB");
    EXPECT_EQ(toast_text(), "Il QSO era già stato registrato o annullato");
    command({"log_cancel " + id});
    EXPECT_TRUE(app->log_draft);

    const std::string id_b = state()["log"]["id"];
    const std::size_t logged = app->log.size();
    // The fields come as key=value lines with percent encoding, so %20 turns into a space. An
    // empty name is stored as empty.
    command({"log_save\nid=" + id_b + "\ncall=K2BBB\ncomment=buon%20segnale\nname=\ngrid=FN42"});
    EXPECT_FALSE(app->log_draft);
    ASSERT_EQ(app->log.size(), logged + 1);
    EXPECT_EQ(app->log.back().comment, "buon segnale");
    EXPECT_EQ(app->log.back().grid, "FN42");
    EXPECT_EQ(app->log.back().name, "");
    // With no draft waiting, a save without an id is turned down as well and adds nothing to the
    // log.
    command({"log_save\ncall=X"});
    EXPECT_EQ(toast_text(), "Il QSO era già stato registrato o annullato");
    EXPECT_EQ(app->log.size(), logged + 1);

    // Without an id: the waiting entry, whatever it is.
    command({"log_open"});
    ASSERT_TRUE(app->log_draft);
    command({"log_cancel"});
    EXPECT_FALSE(app->log_draft);
    EXPECT_EQ(app->log.size(), logged + 1);
}

TEST_F(RemoteEngine, StateDocumentKeysOrderAndValues) {
    app->my_call = "q1kmn ";  // as typed
    // 200 decodes with four notices in between. Notices are not listed and only the newest 120
    // decodes are, so the first one published is number 200 - 120 = 80 and the last, number 199,
    // lies at 1000 + 199 = 1199 Hz. The \xff byte makes the texts invalid UTF-8.
    for (int i = 0; i < 200; ++i) {
        app->activity.push_back(ActRow{decode(i == 199 ? "CQ K1ABC FN42" : "Q1KMN K2X" + std::to_string(i) + " -10\xff",
                                              START_SLOT - 1, 1000.0f + static_cast<float>(i))});
        if (i % 50 == 0) app->activity.push_back(ActRow{std::string("075945")});
    }
    sim::Decode own = decode("CQ Q1KMN JN35", START_SLOT, 1500.0f);
    own.own = true;
    app->rx_list.push_back(own);
    // JSON has no way to write NaN, so the level must be replaced before publishing; -100 is
    // expected below.
    app->waterfall.level = std::numeric_limits<float>::quiet_NaN();
    // The document has to be rebuilt after these changes, or state() would return one from before
    // them.
    frames_until(clock.now() + 0.5);
    const auto s = state();
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items()) keys.push_back(k);
    const std::vector<std::string> want = {"ver",      "call",   "grid",    "utc",  "mode",       "band",
                                           "dial",     "cat",    "period",  "tin",  "tx_enabled", "transmitting",
                                           "tuning",   "tx_sel", "msgs",    "dx",   "dx_grid",    "dx_country",
                                           "dx_dist",  "sent",   "rcvd",    "also", "multi",      "rx_gain",
                                           "tx_level", "level",  "rx_card", "log",  "decodes",    "rx"};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(s["ver"], "1.0.19");
    EXPECT_EQ(s["call"], "q1kmn ");
    EXPECT_EQ(s["dial"], "14.074 000 MHz");
    EXPECT_EQ(s["band"], "20 m");
    EXPECT_EQ(s["cat"], "");
    EXPECT_EQ(s["period"], 15.0);
    EXPECT_EQ(s["level"], -100.0);
    EXPECT_EQ(s["msgs"].size(), 6u);
    EXPECT_TRUE(s["log"].is_null());
    ASSERT_EQ(s["decodes"].size(), 120u);
    EXPECT_EQ(s["decodes"][0]["msg"], "Q1KMN K2X80 -10\xEF\xBF\xBD");  // invalid UTF-8 is replaced
    const auto& last = s["decodes"][119];
    std::vector<std::string> row_keys;
    for (const auto& [k, v] : last.items()) row_keys.push_back(k);
    EXPECT_EQ(row_keys, (std::vector<std::string>{"p", "utc", "snr", "dt", "hz", "msg", "from", "me", "cq", "own", "b4",
                                                  "dxcc", "country"}));
    EXPECT_EQ(last["from"], "K1ABC");
    EXPECT_TRUE(last["cq"].get<bool>());
    EXPECT_EQ(last["hz"], 1199);
    // True although my_call was typed in lower case with a trailing blank, so the comparison
    // normalises the call while the document shows it as typed.
    EXPECT_TRUE(s["decodes"][0]["me"].get<bool>());
    ASSERT_EQ(s["rx"].size(), 1u);
    EXPECT_TRUE(s["rx"][0]["own"].get<bool>());
    EXPECT_EQ(s["rx"][0]["dxcc"], 0);
    EXPECT_EQ(s["rx"][0]["country"], "");
}

TEST_F(RemoteEngine, PublishesEveryFewTenthsAndRightAfterCommands) {
    frames_until(clock.now() + 0.5);
    const std::string first = state()["utc"];
    // A frame 0.3 s later still serves the old document, as rebuilding it for every frame would be
    // wasted work.
    clock.advance(0.3);
    gui.frame(*app, frame);
    EXPECT_EQ(state()["utc"], first);  // not rebuilt yet
    // command() advances the clock by just 0.02 s, so it is the command and not the elapsed time
    // that causes the rebuild.
    command({"tx_on"});
    EXPECT_TRUE(state()["tx_enabled"].get<bool>());
}

}  // namespace
}  // namespace kyb_wom::app
