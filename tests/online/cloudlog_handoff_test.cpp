// Uploads of log entries, worked-before look-ups and the answers applied by the frame loop, against the
// stand-in logbook servers.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/engine_support.hpp"
#include "cloudlog/raw_server.hpp"
#include "cloudlog/standin.hpp"

namespace kyb_wom::app {
namespace {

using testing::Dialect;
using testing::StandIn;

// Lets a test act as the user and the frame loop at once: it fills in the Cloudlog settings,
// starts a request and then runs frames. Requests run in their own threads and their answers take
// effect in a frame, so a result must not be checked before frames_while_waiting() has returned
// true.
struct CloudlogHandoff : EngineTest {
    // Puts the station id back to "1" each time, so a test that needs another id has to set it
    // after this call.
    void use(const std::string& url, std::string key = testing::GOOD_KEY) {
        app->cloudlog_config.url = url;
        app->cloudlog_config.key = std::move(key);
        app->cloudlog_config.station_id = "1";
        app->cloudlog_config.enabled = true;
    }
    // Frames (with real time passing for the request threads) until `done` holds or 10 s have passed.
    template <class Pred>
    bool frames_while_waiting(Pred done) {
        // The limit runs on real time. The test clock would not do, as it moves only 5 ms per
        // turn, in step with the sleep.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first frame: if it already holds, no frame runs at
        // all.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            clock.advance(0.005);
            gui.frame(*app, frame);
        }
        return true;
    }
    // The contact ends at the given time and starts a minute earlier. No id is set here, so a test
    // that assigns entries straight to app->log calls number_log() before it uses an id.
    LogEntry entry(std::string call, double end) {
        LogEntry e;
        e.call = std::move(call);
        e.band = "20 m";
        e.mode = "FT8";
        e.freq_mhz = 14.075;
        e.time_on = end - 60;
        e.time_off = end;
        e.rst_sent = "-05";
        e.rst_rcvd = "-10";
        return e;
    }
    // Waits first, because saves are written in the background and the file could still be an
    // older state. A failed wait is recorded with EXPECT and reading goes on, as ASSERT can be
    // used only in functions that return void.
    std::string log_file() const {
        EXPECT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));  // the log writer has written every save
        std::ifstream f(home.base() / "kyb-wom-log.adi");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : ""; }
};

TEST_F(CloudlogHandoff, CommittedQsosUploadOnceAndTheirStateSurvivesARestart) {
    for (Dialect d : {Dialect::Cloudlog, Dialect::Wavelog}) {
        StandIn server(d);
        use(server.url());
        // Emptied for each server, so the indexes 0 and 1 and the unsent count belong to the
        // current round.
        app->log.clear();
        app->prompt_log = false;
        // commit_log() adds the entry and also starts its upload; no separate send is needed.
        app->commit_log(entry("QH2EV", ENGINE_START + 1));
        app->commit_log(entry("Q4NHJ", ENGINE_START + 2));
        app->cloudlog_send(app->log[0].id);  // already on its way: not sent again
        ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
        EXPECT_EQ(server.seen().size(), 2u);
        EXPECT_EQ(app->log[0].uploaded, true);
        EXPECT_EQ(app->log[1].uploaded, true);
        EXPECT_EQ(app->cloudlog_unsent(), 0u);
        EXPECT_EQ(toast_text(), "QSO inviato a Cloudlog");
        EXPECT_EQ(app->current_toast->color, GREEN());

        // A repeat of an entry already in the logbook counts as uploaded.
        app->log[1].uploaded = false;
        // Only the entry just set back to false is pending. The server already holds it, and its
        // answer still has to turn the mark to true, with a different toast.
        app->cloudlog_send_pending();
        ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
        EXPECT_EQ(app->log[1].uploaded, true);
        EXPECT_EQ(toast_text(), "QSO già presente in Cloudlog");
    }
    // Besides checking the mark, log_file() makes sure the last save is on disk before a second
    // app reads it.
    EXPECT_NE(log_file().find("<APP_KYBWOM_CLOUDLOG:1>Y"), std::string::npos);
    auto again = KybApp::create(std::nullopt, [](int) {});
    ASSERT_EQ(again->log.size(), 2u);
    EXPECT_EQ(again->log[0].uploaded, true);
    EXPECT_EQ(again->cloudlog_unsent(), 0u);
}

// The profile's call Q1KMN goes out as the station and the own call Q9ZZZ as the operator; the 5
// in each tag is the length of the value. The exchange is made for the upload only, so the saved
// log has no operator field.
TEST_F(CloudlogHandoff, AProfileCallOtherThanTheOwnGoesAsStationWithTheOwnCallAsOperator) {
    StandIn server(Dialect::Wavelog);
    use(server.url());
    app->my_call = "Q9ZZZ";
    app->cloudlog_config.station_call = "Q1KMN";
    app->log = {entry("QH2EV", ENGINE_START)};
    app->number_log();
    app->cloudlog_send(app->log[0].id);
    ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
    EXPECT_EQ(app->log[0].uploaded, true) << toast_text();
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_NE(server.seen()[0].body.find("<STATION_CALLSIGN:5>Q1KMN <OPERATOR:5>Q9ZZZ "), std::string::npos);
    EXPECT_EQ(log_file().find("OPERATOR"), std::string::npos);

    // The same call, or none: the record keeps the own call and gains no operator.
    for (const char* station_call : {"Q1KMN", ""}) {
        app->my_call = "Q1KMN";
        app->cloudlog_config.station_call = station_call;
        // The mark has a third state beside true and false: no answer yet. Resetting it makes each
        // round start like a new entry.
        app->log[0].uploaded.reset();
        app->cloudlog_send(app->log[0].id);
        ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
        // The server's list also holds the requests of earlier rounds, so only the last one is
        // looked at.
        EXPECT_EQ(server.seen().back().body.find("OPERATOR"), std::string::npos);
    }
}

// Two refusals are shown in different ways. For a foreign station id the toast carries the status
// and the server's own words; for a call that does not match the profile it gives advice in the
// app's words. A refusal is also saved, as N, so it is not the same as an entry without an answer.
TEST_F(CloudlogHandoff, RefusedUploadsLeaveTheEntryNotUploadedWithARedToast) {
    StandIn server(Dialect::Cloudlog);
    use(server.url());
    app->log = {entry("QH2EV", ENGINE_START)};
    app->number_log();
    app->cloudlog_config.station_id = "7";
    app->cloudlog_send(app->log[0].id);
    ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
    EXPECT_EQ(app->log[0].uploaded, false);
    EXPECT_EQ(toast_text(), "Cloudlog: errore 401: station id does not belong to the API key owner.");
    EXPECT_EQ(app->current_toast->color, RED());
    EXPECT_NE(log_file().find("<APP_KYBWOM_CLOUDLOG:1>N"), std::string::npos);

    app->cloudlog_config.station_id = "1";
    app->my_call = "Q9ZZZ";  // the record's station call is not the profile's
    app->cloudlog_send(app->log[0].id);
    ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
    EXPECT_EQ(toast_text(),
              "Cloudlog: ID del profilo stazione o nominativo non corrispondono. Impostazioni > Cloudlog: premi "
              "\"Carica profili\" e scegli il profilo giusto.");
}

// An answer hands the log writer its own entry, not a copy of the whole log: a change made to another entry
// behind the writer's back stays out of the file.
TEST_F(CloudlogHandoff, AnUploadAnswerSavesOnlyItsOwnEntry) {
    StandIn server(Dialect::Cloudlog);
    use(server.url());
    app->log.clear();
    app->prompt_log = false;
    app->commit_log(entry("QH2EV", ENGINE_START + 1));
    app->commit_log(entry("Q4NHJ", ENGINE_START + 2));
    ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
    // Makes sure the commits have been saved with the right call before the entry is changed in
    // memory.
    ASSERT_NE(log_file().find("<CALL:5>QH2EV"), std::string::npos);

    app->log[0].call = "QX0UNSAVED";
    // Set back so that the second entry can be uploaded once more; the save that follows its
    // answer is the one under test.
    app->log[1].uploaded = false;
    app->cloudlog_send(app->log[1].id);
    ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
    const std::string file = log_file();
    EXPECT_EQ(file.find("QX0UNSAVED"), std::string::npos);
    EXPECT_NE(file.find("<CALL:5>QH2EV"), std::string::npos);
    EXPECT_EQ(app->log[1].uploaded, true);
    // The search for the mark starts at the second call, so the Y of the first entry cannot
    // satisfy it.
    const std::size_t second = file.find("<CALL:5>Q4NHJ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(file.find("<APP_KYBWOM_CLOUDLOG:1>Y", second), std::string::npos);
}

// A key of blanks counts as no key, and the send ends with an amber toast before anything is in
// flight. An id that matches no entry is passed over without a toast.
TEST_F(CloudlogHandoff, WithoutAddressOrKeyNothingIsSent) {
    StandIn server(Dialect::Wavelog);
    use(server.url(), "  ");
    app->log = {entry("QH2EV", ENGINE_START)};
    app->number_log();
    app->cloudlog_send(app->log[0].id);
    EXPECT_EQ(toast_text(), "Cloudlog: inserisci indirizzo e chiave API nelle Impostazioni");
    EXPECT_EQ(app->current_toast->color, AMBER());
    EXPECT_TRUE(app->uploads_in_flight.empty());
    use(server.url());
    // Cleared so that a toast seen afterwards can only come from the send below.
    app->current_toast.reset();
    app->cloudlog_send(999);  // no such entry
    EXPECT_FALSE(app->current_toast);
    EXPECT_TRUE(app->uploads_in_flight.empty());
    // A request would reach the server from another thread after cloudlog_send() has returned, so
    // it gets a moment to show up before the list is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(CloudlogHandoff, TheKeyIsInNoToastOrStatus) {
    const std::string key = "cl9e8d7c6b5a4f3e2d";
    // A server that repeats the request, key and all, in its refusals.
    httplib::Server echo;
    echo.Post(R"(/index.php/api/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 400;
        res.set_content(R"({"status":"failed","reason":"bad request )" + req.body + "\"}", "application/json");
    });
    echo.Get(R"(/index.php/api/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 401;
        res.set_content("{\"reason\":\"unknown " + req.path + "\"}", "application/json");
    });
    // Binding comes first because the address needs the port. Listening blocks until stop(), so it
    // runs in its own thread.
    const int port = echo.bind_to_any_port("127.0.0.1");
    std::thread t([&] { echo.listen_after_bind(); });
    while (!echo.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    use("http://127.0.0.1:" + std::to_string(port), key);
    app->log = {entry("QH2EV", ENGINE_START)};
    app->number_log();
    app->cloudlog_send(app->log[0].id);
    ASSERT_TRUE(frames_while_waiting([&] { return app->uploads_in_flight.empty(); }));
    EXPECT_EQ(app->log[0].uploaded, false);
    const std::string upload_toast = toast_text();
    // The result of the key test goes through the channel, and a frame has to move it into
    // cloud_status.
    cloudlog::test(app->cloudlog_config, app->cloud_tx);
    ASSERT_TRUE(frames_while_waiting([&] { return app->cloud_status.has_value(); }));
    // stop() makes the listening call return; without it join() would wait for ever.
    echo.stop();
    t.join();
    // The reason must still be there: an empty toast would hold no key either and prove nothing.
    EXPECT_NE(upload_toast.find("bad request"), std::string::npos) << upload_toast;
    EXPECT_EQ(upload_toast.find(key), std::string::npos) << upload_toast;
    EXPECT_NE(app->cloud_status->second.find("Chiave non valida: unknown"), std::string::npos);
    EXPECT_EQ(app->cloud_status->second.find(key), std::string::npos) << app->cloud_status->second;
}

TEST_F(CloudlogHandoff, TheLastAnswerForAnEntryDecides) {
    app->log = {entry("QH2EV", ENGINE_START)};
    app->number_log();
    const std::uint64_t id = app->log[0].id;
    cloudlog::CloudEvent yes{id, "QSO inviato a Cloudlog", std::nullopt, std::nullopt, true};
    cloudlog::CloudEvent no{id, "errore 500: x", std::nullopt, std::nullopt, false};
    app->cloud_tx.send(yes);
    app->cloud_tx.send(no);
    // Both events are waiting before this frame, which applies them in the order sent: true first,
    // then false. The mark and the toast both follow the second, and the failure text gets
    // "Cloudlog: " in front.
    gui.frame(*app, frame);
    EXPECT_EQ(app->log[0].uploaded, false);
    EXPECT_EQ(toast_text(), "Cloudlog: errore 500: x");
}

// Of 13 decodes two have no usable call, which leaves 11 in the queue. Starting look-ups moves
// three of them into flight and leaves 11 - 3 = 8. The frames that follow start the others as
// answers come in.
TEST_F(CloudlogHandoff, TenNewCallsAreLookedUpThreeAtATime) {
    StandIn server(Dialect::Wavelog);
    use(server.url());
    std::vector<sim::Decode> decodes;
    for (int i = 0; i < 10; ++i)
        decodes.push_back(
            {"080000", "CQ Q" + std::to_string(i) + "ABC JN45", START_SLOT, -5, 0.1f, 500.0f + 50 * i, false});
    decodes.push_back({"080000", "CQ QH2EV JO62", START_SLOT, -5, 0.1f, 1500.0f, false});
    decodes.push_back({"080000", "CQ Q1.AB JO62", START_SLOT, -5, 0.1f, 1600.0f, false});  // a "." is never asked
    decodes.push_back({"080000", "CQ QAB JO62", START_SLOT, -5, 0.1f, 1700.0f, false});    // no digit
    app->add_decodes(decodes, START_SLOT, false);
    EXPECT_EQ(app->lookup_queue.size(), 11u);
    // Called directly and not through a frame, so the counts can be checked before any answer is
    // applied.
    app->start_lookups(clock.now());
    EXPECT_EQ(app->lookups_in_flight, 3u);
    EXPECT_EQ(app->lookup_queue.size(), 8u);
    ASSERT_TRUE(frames_while_waiting([&] { return app->lookup_results.size() == 11; }));
    EXPECT_EQ(app->lookups_in_flight, 0u);
    EXPECT_TRUE(app->lookup_pending.empty());
    EXPECT_EQ(app->lookup_method, 1);
    EXPECT_EQ(app->lookup_status,
              (std::pair<bool, std::string>{true, "Cloudlog risponde alle ricerche \"già collegato\""}));
    // Results are stored by call and band together, with the band written "20m" where a log entry
    // has "20 m".
    EXPECT_EQ((app->lookup_results[{"QH2EV", "20m"}]), cloudlog::THIS_BAND);
    EXPECT_EQ((app->lookup_results[{"Q3ABC", "20m"}]), cloudlog::NOT_WORKED);
    EXPECT_EQ(app->worked_status("QH2EV"), 2);

    // Decoded again on this band: nothing asked; on another band: asked again.
    app->add_decodes({decodes[10]}, START_SLOT + 1, false);
    EXPECT_TRUE(app->lookup_queue.empty());
    app->change_band_or_mode(4, 0);  // 30 m
    // Index 10 is QH2EV, the first decode after the ten made in the loop. Its result for 20m says
    // nothing about 30m, so it is queued again.
    app->add_decodes({decodes[10]}, START_SLOT + 2, false);
    ASSERT_EQ(app->lookup_queue.size(), 1u);
    EXPECT_EQ(app->lookup_queue.front(), (CallBand{"QH2EV", "30m"}));
}

TEST_F(CloudlogHandoff, ALookupWithoutAnswerDropsTheQueueAndPausesTwoMinutes) {
    // The server lives only inside the lambda, to obtain a port number. Once it has gone nothing
    // listens there, and a connection is refused.
    const int closed_port = [] {
        testing::RawServer gone(testing::RawServer::Reply::Silent);
        return gone.port();
    }();
    use("http://127.0.0.1:" + std::to_string(closed_port));
    std::vector<sim::Decode> decodes;
    for (int i = 0; i < 10; ++i)
        decodes.push_back(
            {"080000", "CQ Q" + std::to_string(i) + "ABC JN45", START_SLOT, -5, 0.1f, 500.0f + 50 * i, false});
    app->add_decodes(decodes, START_SLOT, false);
    // An empty queue is not enough, as look-ups already started may still be running.
    ASSERT_TRUE(frames_while_waiting([&] { return app->lookups_in_flight == 0 && app->lookup_queue.empty(); }));
    // A call without an answer leaves neither a pending mark nor a result. Either one left behind
    // would keep it from being queued again below.
    EXPECT_TRUE(app->lookup_pending.empty());
    EXPECT_TRUE(app->lookup_results.empty());
    ASSERT_TRUE(app->lookup_status);
    EXPECT_EQ(app->lookup_status->first, false);
    EXPECT_EQ(app->lookup_status->second, "127.0.0.1 rifiuta il collegamento");
    // The pause of 120 s counts from the failure, and the clock may have moved a little since
    // then, so the check leaves a second of room.
    EXPECT_GT(app->lookup_next_at, clock.now() + 119);
    // Decoded again: queued again, but nothing starts before the pause is over.
    app->add_decodes(decodes, START_SLOT + 1, false);
    EXPECT_EQ(app->lookup_queue.size(), 10u);
    // A frame would start up to three look-ups from the full queue if the pause were over.
    gui.frame(*app, frame);
    EXPECT_EQ(app->lookups_in_flight, 0u);
}

TEST_F(CloudlogHandoff, AValidKeyFetchesTheProfilesOnce) {
    StandIn server(Dialect::Cloudlog);
    use(server.url());
    app->cloudlog_config.station_id = "2";
    // Only the key is tested here. The list of profiles is fetched as a result of the good answer,
    // and its message replaces the first status.
    cloudlog::test(app->cloudlog_config, app->cloud_tx);
    ASSERT_TRUE(frames_while_waiting([&] { return !app->cloud_profiles.empty(); }));
    EXPECT_EQ(app->cloud_status, (std::pair<bool, std::string>{true, "2 profili trovati"}));
    EXPECT_EQ(app->cloudlog_config.station_id, "2");  // the configured one exists
    // The call is taken over from the listed profile whose id matches the configured "2".
    EXPECT_EQ(app->cloudlog_config.station_call, "Q1KMN/P");
}

// The configured id stays if the list has it. Otherwise the profile whose last field is true is
// taken, or else the only one in the list. With "5" configured, the second list gives "2" and the
// third "3"; the fourth has two profiles and none marked, so "5" remains.
TEST_F(CloudlogHandoff, TheProfileAdoptedFromAList) {
    using P = cloudlog::StationProfile;
    struct Case {
        std::vector<P> list;
        std::string before, after;
    } cases[] = {
        {{{"1", "a", "Q1A", "", false}, {"2", "b", "Q1B", "", true}}, "1", "1"},
        {{{"1", "a", "Q1A", "", false}, {"2", "b", "Q1B", "", true}}, "5", "2"},
        {{{"3", "c", "Q1C", "", false}}, "5", "3"},
        {{{"1", "a", "Q1A", "", false}, {"2", "b", "Q1B", "", false}}, "5", "5"},
    };
    for (const Case& c : cases) {
        app->cloudlog_config.station_id = c.before;
        app->cloudlog_config.station_call = "";
        // The event carries no entry id, so it is not the answer to an upload. It is applied
        // directly, with no server, channel or frame involved.
        app->apply_cloud_event({std::nullopt, "n profili trovati", c.list, std::nullopt, true});
        EXPECT_EQ(app->cloudlog_config.station_id, c.after);
        EXPECT_EQ(app->cloud_profiles, c.list);
    }
}

}  // namespace
}  // namespace kyb_wom::app
