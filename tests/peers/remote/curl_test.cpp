// The server as a real HTTP client sees it: curl on loopback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "remote/remote.hpp"

namespace kyb_wom::remote {
namespace {

// Starts the server on a free loopback port and drives it with the curl program, comparing status
// codes, bodies and headers with what a client should see. The curl helper runs the program and
// returns its output, while url builds addresses from the port the server really got. A second
// test checks that no local address is found without a network, by running this same test binary
// again inside an empty network namespace.
struct Curl {
    std::string out;
    int code = -1;
};

// The caller's arguments follow the fixed ones. curl's own limit of 8 seconds lies below the 10 of
// run_capture, so a hanging request normally ends with curl's exit code.
Curl curl(std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = "/usr/bin/curl";
    spec.args = {"-s", "--max-time", "8"};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    auto run = platform::run_capture(spec, std::chrono::seconds(10));
    EXPECT_TRUE(run.ok()) << "curl is needed (apt-get install curl): " << run.error();
    if (!run.ok()) return {};
    // A run that left no exit code is reported as -1.
    return {run->out, run->exit_code.value_or(-1)};
}

std::string url(const Remote& r, std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(r.port()) + std::string(path);
}

TEST(RemoteCurl, RoutesStatusesAndHeaders) {
    auto started = Remote::start(0, "1234");
    ASSERT_TRUE(started.ok()) << started.error();
    Remote& r = *started;
    r.set_state("{\"ver\":\"1.0.19\"}");
    struct Case {
        std::vector<std::string> args;
        std::string want;  // "code body"
    };
    // The cases share one server, and the fourth is the only one whose command is accepted; the
    // poll after the loop relies on that.
    const Case cases[] = {
        {{url(r, "/api/state")}, "403 pin"},
        {{url(r, "/api/state?pin=12345")}, "403 pin"},
        {{url(r, "/api/state?pin=1234")}, "200 {\"ver\":\"1.0.19\"}"},
        {{"-d", "cq", url(r, "/api/cmd?pin=1234")}, "200 ok"},
        {{"-d", "sel 9", url(r, "/api/cmd?pin=1234")}, "400 ?"},
        {{"-d", "cq", url(r, "/api/cmd")}, "403 pin"},
        {{"-d", "cq", "-H", "Origin: http://elsewhere.example", url(r, "/api/cmd?pin=1234")}, "403 origin"},
        {{url(r, "/api/cmd?pin=1234")}, "404 not found"},
        {{"-X", "POST", url(r, "/api/state?pin=1234")}, "404 not found"},
        {{url(r, "/nothing")}, "404 not found"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // curl prints the status after the body, as in "not found 404". Splitting at the last
        // space copes with spaces in the body and gives "404 not found" for the comparison.
        args.insert(args.begin(), {"-w", " %{http_code}"});
        const Curl got = curl(args);
        const auto space = got.out.rfind(' ');
        ASSERT_NE(space, std::string::npos) << got.out;
        EXPECT_EQ(got.out.substr(space + 1) + " " + got.out.substr(0, space), c.want) << c.args.back();
    }
    const auto cmds = r.poll();
    // Requests refused for their PIN, origin or text must leave nothing in the queue.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Cq>(cmds[0]));

    // The whole head of the page's answer, as curl reads it.
    const Curl head = curl({"-D", "-", "-o", "/dev/null", url(r, "/?pin=0")});
    EXPECT_NE(head.out.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << head.out;
    EXPECT_NE(head.out.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(head.out.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(head.out.find("Connection: close\r\n"), std::string::npos);
    const Curl page = curl({url(r, "/index.html")});
    EXPECT_NE(page.out.find("<!doctype html>"), std::string::npos);
    // The advertised length is compared with the bytes curl really received, so the page may
    // change size without touching the test.
    const Curl sizes = curl({"-o", "/dev/null", "-w", "%{size_download}", url(r, "/")});
    const Curl length = curl({"-o", "/dev/null", "-D", "-", url(r, "/")});
    EXPECT_NE(length.out.find("Content-Length: " + sizes.out + "\r\n"), std::string::npos) << length.out;
}

// No network at all (a fresh network namespace with only a loopback that is down): no address.
TEST(RemoteLocalIp, NoneWithoutNetwork) {
    // Only the inner run has this variable set. Without the branch the inner run would start
    // another one, and so on.
    if (std::getenv("KYB_IN_EMPTY_NETNS") != nullptr) {
        EXPECT_EQ(local_ip(), std::nullopt);
        return;
    }
    platform::ProcessSpec spec;
    spec.program = "/usr/bin/unshare";
    // The link is resolved here because inside unshare /proc/self/exe would name unshare itself.
    spec.args = {"-n", std::filesystem::read_symlink("/proc/self/exe").string(),
                 "--gtest_filter=RemoteLocalIp.NoneWithoutNetwork"};
    spec.env = {{"KYB_IN_EMPTY_NETNS", "1"}};
    auto run = platform::run_capture(spec, std::chrono::seconds(20));
    ASSERT_TRUE(run.ok()) << "unshare (util-linux) is needed, run as root: " << run.error();
    // The inner run's exit code carries its test result, and its output is shown on failure.
    EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
}

}  // namespace
}  // namespace kyb_wom::remote
