// flrig's XML-RPC bodies and answers, and its HTTP client against plain HTTP stand-ins on loopback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "cat/flrig_link.hpp"
#include "support/byte_peer.hpp"

namespace kyb_wom::cat {
namespace {

using testing::BytePeer;
using namespace std::chrono_literals;

constexpr const char* DECL = "<?xml version=\"1.0\"?>";

TEST(FlrigXml, RequestBodies) {
    // Whole doubles are written without a decimal point or exponent, even 1e20 further down.
    EXPECT_EQ(xmlrpc_call("rig.set_vfo", {14074000.0}),
              std::string(DECL) +
                  "<methodCall><methodName>rig.set_vfo</methodName><params><param><value><double>14074000</double>"
                  "</value></param></params></methodCall>");
    EXPECT_EQ(xmlrpc_call("rig.set_ptt", {std::int64_t{1}}),
              std::string(DECL) +
                  "<methodCall><methodName>rig.set_ptt</methodName><params><param><value><i4>1</i4></value></param>"
                  "</params></methodCall>");
    EXPECT_EQ(xmlrpc_call("rig.get_vfo", {}),
              std::string(DECL) + "<methodCall><methodName>rig.get_vfo</methodName><params></params></methodCall>");
    EXPECT_NE(xmlrpc_call("m", {std::string("A&B<C>")}).find("<string>A&amp;B&lt;C&gt;</string>"), std::string::npos);
    // Only the ampersand and the angle brackets are escaped; quotes may stand as they are in
    // element text.
    EXPECT_EQ(xml_escape("\"a\" & 'b'"), "\"a\" &amp; 'b'");
    EXPECT_EQ(xml_double(0.5), "0.5");
    EXPECT_EQ(xml_double(1e20), "100000000000000000000");
    EXPECT_EQ(xml_double(7074000.25), "7074000.25");
}

TEST(FlrigXml, AnswerValues) {
    using V = std::vector<std::string>;
    // Only the innermost values count: an array gives its elements and a struct its member values,
    // without an entry for the outer value or the member name. Entities are decoded once, so
    // "&amp;lt;" becomes "&lt;" and not "<". An empty value still gives one empty string, while a
    // body without values gives an empty list.
    const std::pair<const char*, V> cases[] = {
        {"<methodResponse><params><param><value><array><data><value>USB</value><value><string>DATA-U</string>"
         "</value></data></array></value></param></params></methodResponse>",
         V{"USB", "DATA-U"}},
        {"<value><string>IC-7300 &amp; co</string></value>", V{"IC-7300 & co"}},
        {"<value>  14074000 </value>", V{"14074000"}},
        {"<value></value>", V{""}},
        {"<value>&amp;lt; &quot;x&quot; &apos;</value>", V{"&lt; \"x\" '"}},
        {"<param>\r\n\t<value>NONE</value>\r\n</param>", V{"NONE"}},
        {"<value><struct><member><name>a</name><value><i4>1</i4></value></member></struct></value>", V{"1"}},
        {"<value>unterminated", V{"unterminated"}},
        {"no values", V{}},
    };
    for (const auto& [body, want] : cases) EXPECT_EQ(xmlrpc_values(body), want) << body;
}

// An HTTP server that answers every request with the same bytes (or with nothing).
std::unique_ptr<BytePeer> http_peer(std::string response) {
    return std::make_unique<BytePeer>([response](std::string& pending) -> std::vector<std::string> {
        const auto end = pending.find("</methodCall>");
        if (end == std::string::npos) return {};
        // Drops headers and body together, so that the next request on this connection starts from
        // an empty buffer.
        pending.clear();
        if (response.empty()) return {};
        return {response};
    });
}

std::string ok_response(const std::string& body) {
    // The length must match the body exactly, as it tells the client where the answer ends without
    // the connection being closed.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// The flag must be declared before the waiter built from it. The agent is used directly to test
// HTTP alone, while FlrigLink is made in the tests that need it.
struct FlrigHttp : ::testing::Test {
    std::shared_ptr<StopFlag> flag = std::make_shared<StopFlag>();
    Waiter waiter{flag};
    HttpAgent agent;
    std::string url(const BytePeer& p) { return "http://127.0.0.1:" + std::to_string(p.port()) + "/RPC2"; }
};

TEST_F(FlrigHttp, FailuresInItalian) {
    // A complete answer with an empty body, so the status alone causes the failure.
    auto status = http_peer("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    auto got = agent.post(url(*status), xmlrpc_call("rig.get_vfo", {}), 3s, waiter);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "stato HTTP 500");

    // Without a Content-Length the client cannot refuse the answer in advance; it has to count
    // while reading and give up before the 1,126,400 bytes are through.
    std::string endless = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + std::string(1100 * 1024, 'x');
    auto flood = http_peer(endless);
    got = agent.post(url(*flood), xmlrpc_call("rig.get_vfo", {}), 3s, waiter);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "risposta troppo lunga");

    std::uint16_t nobody = 0;
    {
        // Borrows a port and gives it back at the end of the block, so that nothing should be
        // listening there when the post is made.
        BytePeer gone([](std::string&) { return std::vector<std::string>{}; });
        nobody = gone.port();
    }
    got = agent.post("http://127.0.0.1:" + std::to_string(nobody) + "/RPC2", "x", 3s, waiter);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "nessuna connessione");

    auto silent = http_peer("");
    const auto t0 = Clock::now();
    got = agent.post(url(*silent), xmlrpc_call("rig.get_vfo", {}), 3s, waiter);
    const auto took = Clock::now() - t0;
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "nessuna risposta entro 3 s");
    // The lower bound shows that the whole time limit was used, the upper one that it was not
    // exceeded by much.
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 3500ms);
}

TEST_F(FlrigHttp, AProxyOfTheEnvironmentIsNotUsedAndAStopEndsTheRequest) {
    auto peer =
        http_peer(ok_response("<methodResponse><params><param><value>14074000</value></param></params>"
                              "</methodResponse>"));
    ::setenv("http_proxy", "http://127.0.0.1:9/", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:9/", 1);
    // Made after the proxy variables are set, so a client that reads them on creation is caught as
    // well as one that reads them per request. They are removed before the first assertion,
    // because a failing one leaves the test at once and would pass them on to later tests.
    FlrigLink link(url(*peer), waiter);
    auto freq = link.get_freq();
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ASSERT_TRUE(freq.ok()) << freq.error();
    EXPECT_EQ(*freq, std::optional<std::uint64_t>(14074000));

    auto silent = http_peer("");
    // The stop comes at 200 ms, so the bound of 300 ms leaves the request 100 ms to end, far below
    // its own limit of 3 s.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        flag->request();
    });
    const auto t0 = Clock::now();
    auto got = agent.post(url(*silent), "x</methodCall>", 3s, waiter);
    const auto took = Clock::now() - t0;
    stopper.join();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "interrotto");
    EXPECT_LT(took, 300ms);
}

TEST_F(FlrigHttp, FaultsAndOddFrequencies) {
    // Captured by reference and changed only between requests, so one peer and one link serve all
    // the cases.
    std::string answer;
    BytePeer peer([&](std::string& pending) -> std::vector<std::string> {
        if (pending.find("</methodCall>") == std::string::npos) return {};
        pending.clear();
        return {ok_response(answer)};
    });
    FlrigLink link(url(peer), waiter);
    // An empty value is enough for a set command to count as accepted, giving result 0.
    answer = "<methodResponse><params><param><value></value></param></params></methodResponse>";
    EXPECT_EQ(*link.command(cmd::Split{true, 14075500}), 0);
    const std::string sent = peer.received();
    const auto vfo_b = sent.find("<methodName>rig.set_vfoB</methodName><params><param><value><double>14075500");
    const auto split = sent.find("<methodName>rig.set_split</methodName><params><param><value><i4>1</i4>");
    ASSERT_NE(vfo_b, std::string::npos);
    ASSERT_NE(split, std::string::npos);
    // The second VFO must have its frequency before split is switched on, or the radio would for a
    // moment be split to an old one.
    EXPECT_LT(vfo_b, split);
    EXPECT_NE(sent.find("Content-Type: text/xml"), std::string::npos);
    EXPECT_NE(sent.find("POST /RPC2 "), std::string::npos);

    answer = "<methodResponse><fault><value><struct></struct></value></fault></methodResponse>";
    // A fault is an answer, so the exchange itself succeeds and the refusal shows only in the
    // result 1.
    EXPECT_EQ(*link.command(cmd::Split{true, 14075500}), 1);
    EXPECT_EQ(*link.command(cmd::Ptt{true}), 1);
    auto read = link.get_freq();
    ASSERT_FALSE(read.ok());
    // A read has no result code to carry the refusal, so here a fault becomes an error naming the
    // method.
    EXPECT_EQ(read.error(), "FLRig ha rifiutato rig.get_vfo");
    // Fractions are cut off, so 14074000.7 gives 14074000, and a negative number becomes 0 instead
    // of wrapping to a huge unsigned one. NaN, infinity and an empty body give no value, yet the
    // read still succeeds.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"<value><double>14074000.7</double></value>", 14074000},
        {"<value>-1</value>", 0},
        {"<value>nan</value>", std::nullopt},
        {"<value>inf</value>", std::nullopt},
        {"", std::nullopt}};
    for (auto [body, hz] : cases) {
        answer = body;
        auto got = link.get_freq();
        ASSERT_TRUE(got.ok()) << body;
        EXPECT_EQ(*got, hz) << body;
    }
}

}  // namespace
}  // namespace kyb_wom::cat
