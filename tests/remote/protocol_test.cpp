/*
 * Checks the parts of the protocol that need no socket: query decoding, JSON quoting, PIN
 * comparison, the response head and the request reader. The reader is given the bytes received so
 * far and a flag for the end of the stream, and answers Complete, NeedMore or Refused. The tests
 * can therefore stage half-sent and oversized requests as plain strings.
 */
#include <gtest/gtest.h>

#include "remote/remote.hpp"

namespace kyb_wom::remote {
namespace {

TEST(RemoteProtocol, QueryValueAndDecoding) {
    struct Case {
        const char* query;
        std::optional<std::string> pin;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"pin=1234", "1234"},
        {"x=1&pin=12+34", "12 34"},
        {"pin=%41%62&pin=zz", "Ab"},  // the first one counts
        {"pin=50%", "50%"},           // a "%" without two hex digits stays
        {"pin=%4", "%4"},
        {"pin=%zz1", "%zz1"},
        {"pin", std::nullopt},  // no "=": skipped
        {"pin&pin=7", "7"},
        {"PIN=1", std::nullopt},      // names compare exactly
        {"pin=%ff", "\xEF\xBF\xBD"},  // a byte that is no UTF-8 becomes U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(query_value(c.query, "pin"), c.pin) << c.query;
}

TEST(RemoteProtocol, JsonStringsAreAlwaysValid) {
    EXPECT_EQ(json_str("a\"b\\c\td\x01"), "\"a\\\"b\\\\c\\td\\u0001\"");
    EXPECT_EQ(json_str("\n\r\x1f"), "\"\\n\\r\\u001f\"");
    EXPECT_EQ(json_str("città"), "\"città\"");
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one: unsplit, it would be read as part of the escape.
    EXPECT_EQ(json_str("a\xff"
                       "b"),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

TEST(RemoteProtocol, SecretsCompareWhole) {
    EXPECT_TRUE(same_secret("1234", "1234"));
    // One secret being the beginning of the other must not count as a match, whichever side is the
    // longer.
    EXPECT_FALSE(same_secret("1234", "12345"));
    EXPECT_FALSE(same_secret("12345", "1234"));
    EXPECT_FALSE(same_secret("1234", "1235"));
    EXPECT_FALSE(same_secret("", "1"));
}

TEST(RemoteProtocol, ResponseHead) {
    EXPECT_EQ(response("404 Not Found", "text/plain", "not found"),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\nnot found");
}

Request read_ok(std::string_view bytes, bool at_end = false) {
    Request r;
    // A failed expectation here does not stop the test; the caller still gets r, so its own checks
    // may fail as well.
    EXPECT_EQ(read_request(bytes, at_end, r), ReadEnd::Complete) << bytes;
    return r;
}

TEST(RemoteRequestReader, RequestLineHeadersAndBody) {
    Request r =
        read_ok("POST /api/cmd?pin=1 HTTP/1.1\r\nHost: h:1\r\nContent-Length: 2\r\nOrigin: http://h:1\r\n\r\ncqXX");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/cmd?pin=1");
    EXPECT_EQ(r.body, "cq");  // bytes beyond the length are not part of it
    EXPECT_EQ(r.host, "h:1");
    EXPECT_EQ(r.origin, "http://h:1");

    // A request line with a method alone is complete, and its target falls back to "/".
    r = read_ok("GET\r\n\r\n");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/");
    r = read_ok("", true);  // end of stream: an empty request line
    EXPECT_EQ(r.method, "");

    // Content-Length: the last one wins; anything but an unsigned decimal is 0; at most 4096 bytes are read.
    const std::pair<const char*, std::size_t> lengths[] = {
        {"+3", 3}, {"-3", 0}, {"3x", 0}, {"", 0}, {"99999999999999999999999", 0}, {"5000", MAX_BODY}};
    for (const auto& [value, want] : lengths) {
        // The earlier header asks for 1 byte, so a bad later value that yields 0 shows there is no
        // return to the last good one. Its odd capitals show that header names match in any case.
        // The 5000 bytes supplied are enough for the largest row, so only MAX_BODY can cut that
        // body short.
        const std::string req = std::string("POST / HTTP/1.1\r\ncontent-LENGTH: 1\r\nContent-Length: ") + value +
                                "\r\n\r\n" + std::string(5000, 'a');
        EXPECT_EQ(read_ok(req).body.size(), want) << value;
    }
}

TEST(RemoteRequestReader, WaitsForWholeRequestAndRefusesAbuse) {
    Request r;
    // The header line has no end yet, and no blank line has come, so the reader can't decide.
    EXPECT_EQ(read_request("GET / HTTP/1.1\r\nHost: x", false, r), ReadEnd::NeedMore);
    EXPECT_EQ(read_request("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", false, r), ReadEnd::NeedMore);
    // The body never came: closed without an answer.
    EXPECT_EQ(read_request("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", true, r), ReadEnd::Refused);

    const std::string long_line = "GET /" + std::string(MAX_LINE, 'a') + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(read_request(long_line, false, r), ReadEnd::Refused);
    // An unfinished line is refused as soon as it is too long. Waiting for its end would let a
    // client make the server buffer without limit.
    EXPECT_EQ(read_request(std::string(MAX_LINE + 1, 'a'), false, r), ReadEnd::Refused);  // no line end yet
    EXPECT_EQ(read_request("GET /\xff HTTP/1.1\r\n\r\n", false, r), ReadEnd::Refused);

    std::string headers = "GET / HTTP/1.1\r\n";
    // Exactly MAX_HEADERS lines still pass; the second check adds a single line to the same text
    // and crosses the limit.
    for (std::size_t i = 0; i < MAX_HEADERS; ++i) headers += "X-A: 1\r\n";
    EXPECT_EQ(read_request(headers + "\r\n", false, r), ReadEnd::Complete);
    EXPECT_EQ(read_request(headers + "X-A: 1\r\n\r\n", false, r), ReadEnd::Refused);
}

}  // namespace
}  // namespace kyb_wom::remote
