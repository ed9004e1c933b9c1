// Answers that go wrong on the way, redirects, and the key kept out of every text.

#include <gtest/gtest.h>

#include <chrono>

#include "cloudlog/cloudlog.hpp"
#include "cloudlog/raw_server.hpp"
#include "cloudlog/standin.hpp"

namespace kyb_wom::cloudlog {
namespace {

using testing::RawServer;

const std::string RECORD = "<CALL:5>QH2EV <STATION_CALLSIGN:5>Q1KMN <EOR>";

CloudlogConfig at(const std::string& url, std::string key = testing::GOOD_KEY) {
    CloudlogConfig c;
    c.url = url;
    c.key = std::move(key);
    return c;
}

// The options outlast a single test, so TearDown puts the defaults back. The limit of 1000 ms
// keeps the tests with a silent server short, and it is the "1 s" in the expected text.
class CloudlogNetwork : public ::testing::Test {
protected:
    void SetUp() override { set_agent_options({std::chrono::milliseconds(1000), ""}); }
    void TearDown() override { set_agent_options({}); }
};

TEST_F(CloudlogNetwork, BrokenAnswersGiveItalianTexts) {
    // The header promises 200 bytes and 15 arrive before the connection closes.
    RawServer cut(RawServer::Reply::CutShort);
    EXPECT_EQ(upload_now(at(cut.url()), RECORD, 1).text, "risposta di 127.0.0.1 interrotta");
    RawServer endless(RawServer::Reply::Endless);
    EXPECT_EQ(upload_now(at(endless.url()), RECORD, 1).text, "risposta troppo grande (oltre 1 MiB)");
    RawServer silent(RawServer::Reply::Silent);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(test_now(at(silent.url())).text, "Cloudlog non raggiungibile: nessuna risposta da 127.0.0.1 in 1 s");
    // The limit is 1 s; the wide margin allows for a slow machine and still catches a call that
    // ignores the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // The server is destroyed when the lambda returns, which leaves a port number that was free a
    // moment ago and has no listener, so connecting is refused.
    const int closed_port = [] {
        RawServer gone(RawServer::Reply::Silent);
        return gone.port();
    }();
    EXPECT_EQ(profiles_now(at("http://127.0.0.1:" + std::to_string(closed_port))).text,
              "Cloudlog non raggiungibile: 127.0.0.1 rifiuta il collegamento");
}

TEST_F(CloudlogNetwork, AnAnswerEndedByClosingTheConnectionIsRead) {
    // There is no Content-Length, so the closing of the connection is the only end of the body.
    // That must count as a complete answer, unlike the cut one, which had promised a length.
    RawServer server(RawServer::Reply::Fixed,
                     "HTTP/1.1 201 Created\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n"
                     "<b>Notice</b>: x<br>{\"status\":\"created\",\"imported_count\":1,\"messages\":[]}");
    const CloudEvent e = upload_now(at(server.url()), RECORD, 5);
    EXPECT_TRUE(e.ok) << e.text;
}

TEST_F(CloudlogNetwork, RedirectsAreFollowedOnlyToTheSameServer) {
    testing::StandIn real(testing::Dialect::Wavelog);
    // Another port of the same host: the key would go where it was not meant to.
    RawServer elsewhere(RawServer::Reply::Fixed, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + real.url() +
                                                     "/index.php/api/qso\r\nContent-Length: 0\r\n\r\n");
    // The target would accept this key, so the empty list in real.seen() proves that the request
    // was stopped before sending, not refused on arrival. A different port is enough to make it
    // another server.
    CloudEvent refused = upload_now(at(elsewhere.url()), RECORD, 1);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "il server rimanda a 127.0.0.1: richiesta non inviata");
    EXPECT_TRUE(real.seen().empty());

    // The same server: the POST is sent again as it was.
    real.server().Post("/vecchio/index.php/api/qso", [](const httplib::Request&, httplib::Response& res) {
        // This handler does not record its request, so seen() holds just the one that arrived
        // after the redirect. Status 307 requires the method and body to be kept, which the checks
        // on POST and on the key in the body confirm.
        res.status = 307;
        res.set_header("Location", "/index.php/api/qso");
    });
    CloudEvent followed = upload_now(at(real.url() + "/vecchio"), RECORD, 1);
    EXPECT_TRUE(followed.ok) << followed.text;
    const auto seen = real.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_NE(seen[0].body.find(testing::GOOD_KEY), std::string::npos);
}

TEST_F(CloudlogNetwork, TheKeyIsInNoEventText) {
    // The slash, plus and quote matter: percent-encoding and JSON escaping each change some of
    // them, so a search for the key as typed would miss the other forms.
    const std::string key = "cl/ke+y\"9f8e7d6c5b";
    // A server that echoes the key in every answer, in the forms it arrives in.
    httplib::Server echo;
    echo.Get(R"(/index.php/api/(auth|station_info)/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 401;
        res.set_content("{\"reason\":\"unknown key " + std::string(req.matches[2]) + " / " + req.path + "\"}",
                        "application/json");
    });
    echo.Post(R"(/index.php/api/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 400;
        // The request body goes in unescaped, so its quotes break the JSON around it and the key
        // comes back in its JSON-escaped form.
        res.set_content(R"({"status":"failed","reason":"bad request )" + req.body + "\"}", "application/json");
    });
    const int port = echo.bind_to_any_port("127.0.0.1");
    std::thread t([&] { echo.listen_after_bind(); });
    while (!echo.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    RawServer silent(RawServer::Reply::Silent);

    ::testing::internal::CaptureStderr();
    auto [tx, rx] = util::channel<CloudEvent>();
    // One server answers with the key, one stays silent until the time limit, and the last address
    // is expected to have no listener. This covers the texts built from answers as well as those
    // built from failed connections.
    for (const std::string& u : {url, silent.url(), std::string("http://127.0.0.1:1")}) {
        const CloudlogConfig c = at(u, key);
        upload(c, RECORD, 1, tx);
        lookup(c, "slug", "QH2EV", "20m", "FT8", std::nullopt, tx);
        test(c, tx);
        load_profiles(c, tx);
    }
    std::vector<CloudEvent> events;
    // Three addresses times four calls make twelve events. They may arrive in any order, so they
    // are collected first and checked together.
    for (int i = 0; i < 12; ++i) {
        auto e = rx.recv_for(std::chrono::seconds(10));
        ASSERT_TRUE(e);
        events.push_back(std::move(*e));
    }
    // Read after the twelfth event, so that what a call printed before reporting is in the
    // captured text.
    const std::string err = ::testing::internal::GetCapturedStderr();
    echo.stop();
    t.join();
    // The last form is the tail that the other three share; it catches a key that was hidden only
    // in part.
    const std::string forms[] = {key, "cl%2Fke%2By%229f8e7d6c5b", "cl/ke+y\\\"9f8e7d6c5b", "9f8e7d6c5b"};
    int texts = 0;
    for (const CloudEvent& e : events) {
        std::string all = e.text;
        // A lookup reports its failure inside the lookup answer, not in the event text, so both
        // are joined before searching.
        if (e.lookup) all += e.lookup->error.value_or("");
        texts += !all.empty();
        for (const auto& f : forms) EXPECT_EQ(all.find(f), std::string::npos) << all;
    }
    // Without this count the search would also pass on events that say nothing.
    EXPECT_EQ(texts, 12);
    for (const auto& f : forms) EXPECT_EQ(err.find(f), std::string::npos) << err;
}

}  // namespace
}  // namespace kyb_wom::cloudlog
