// Closing the station with real peers around it: hamlib's dummy radio keyed on a shifted dial, WSJT-X's
// udp_daemon with QSOs it has not heard of, PSK Reporter spots still held, and services that never answer.
// The times each exit took are printed for the record; only a hang fails them.

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/engine_support.hpp"
#include "cloudlog/raw_server.hpp"
#include "peers/cat/rigctld_support.hpp"
#include "support/ipfix_reader.hpp"
#include "support/udp_daemon.hpp"
#include "support/udp_listener.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

double ms_since(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

// rigctld's dummy radio with its whole trace (-vvvv) in a file, so that the order of the commands it got can
// be read afterwards.
class TracedRig {
public:
    explicit TracedRig(std::filesystem::path trace) : port_(testing::free_port()), trace_(std::move(trace)) {
        platform::ProcessSpec launch;
        launch.program = "sh";
        launch.args = {"-c", "exec rigctld -m 1 -t \"$1\" -T 127.0.0.1 -P RIG -vvvv 2>\"$2\"", "sh",
                     std::to_string(port_), trace_.string()};
        launch.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(launch);
        if (!started) {
            ADD_FAILURE() << "rigctld (libhamlib-utils) is needed: " << started.error();
            return;
        }
        process_.emplace(std::move(*started));
        for (int i = 0; i < 200 && !testing::ask_once(port_, "f"); ++i) std::this_thread::sleep_for(20ms);
    }
    ~TracedRig() {
        if (process_) {
            process_->kill();
            process_->wait();
        }
    }
    std::uint16_t port() const { return port_; }
    std::string trace() const {
        std::ifstream f(trace_);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    std::uint16_t port_;
    std::filesystem::path trace_;
    std::optional<platform::Process> process_;
};

// hamlib's own client asking the radio one question: its answer line.
std::string rigctl(std::uint16_t port, const std::string& command) {
    platform::ProcessSpec launch;
    launch.program = "rigctl";
    launch.args = {"-m", "2", "-r", "127.0.0.1:" + std::to_string(port), command};
    auto p = platform::Process::start(launch);
    if (!p) return "rigctl: " + p.error();
    std::string out;
    char buf[256];
    while (auto n = p->read_stdout(buf, sizeof buf)) {
        if (*n == 0) break;
        out.append(buf, *n);
    }
    p->wait();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A client connected to a loopback port that has sent the start of a request and then fell silent.
int silent_client(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::send(fd, "GET /api/state?pin=", 19, MSG_NOSIGNAL);
    return fd;
}

// Whether a web remote could listen on the port again.
bool port_free(std::uint16_t port) { return remote::Remote::start(port, "4321").ok(); }

LogEntry qso(std::string call, std::string grid) {
    LogEntry e;
    e.call = std::move(call);
    e.grid = std::move(grid);
    e.mode = "FT8";
    e.band = "20 m";
    e.freq_mhz = 14.0755;
    e.time_on = ENGINE_START - 60.5;
    e.time_off = ENGINE_START + 0.5;
    e.rst_sent = "-07";
    e.rst_rcvd = "-10";
    return e;
}

// The datagram as Wireshark's IPFIX dissector shows it: text2pcap wraps it in a UDP packet to the collector
// port, tshark reads it back.
std::string dissected(const std::vector<std::uint8_t>& datagram, const std::filesystem::path& dir) {
    {
        std::ofstream dump(dir / "spots.txt");
        for (std::size_t i = 0; i < datagram.size(); ++i) {
            if (i % 16 == 0) dump << (i ? "\n" : "") << fmt::format("{:06x}", i);
            dump << fmt::format(" {:02x}", datagram[i]);
        }
        dump << "\n";
    }
    const std::string pcap = (dir / "spots.pcap").string();
    const std::string command = "text2pcap -q -u 50000,4739 " + (dir / "spots.txt").string() + " " + pcap +
                                " && tshark -n -r " + pcap + " -d udp.port==4739,cflow -V -O cflow 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        if (::pclose(pipe) != 0) out += "\nEXIT (text2pcap and tshark, package tshark, are needed)";
    }
    return out;
}

// Three QSOs the companions have not been told of: the one under way, then two queued.
void three_pending(KybApp& app) {
    app.udp_log_held = HeldLog{qso("QX7TR", "JO62"), ENGINE_START + 5, false, ENGINE_START + 6};
    app.udp_log_queue = {qso("QB2BB", "FN31"), qso("Q4NHJ", "IO91")};
}

// The datagram a collector gets first after `t0`, with its arrival in ms after `t0`; none within 2 s.
struct Arrival {
    std::vector<std::uint8_t> bytes;
    double at_ms = -1.0;
};
std::thread collect_one(platform::UdpSocket& collector, Steady::time_point& t0, std::atomic<bool>& armed,
                        Arrival& got) {
    return std::thread([&] {
        std::vector<std::byte> buf(65536);
        const auto end = Steady::now() + 10s;
        while (Steady::now() < end) {
            auto r = collector.receive(buf);
            if (!r || !*r || !armed.load()) continue;
            got.at_ms = ms_since(t0);
            for (std::size_t i = 0; i < (*r)->size; ++i) got.bytes.push_back(static_cast<std::uint8_t>(buf[i]));
            return;
        }
    });
}

struct ExitPeers : EngineTest {
    // Real frames: the peers answer in real time, so the test clock moves with the wall clock.
    template <typename Pred>
    bool frames_until(Pred pred, std::chrono::milliseconds limit = 5s) {
        const auto end = Steady::now() + limit;
        while (Steady::now() < end) {
            std::this_thread::sleep_for(20ms);
            clock.advance(0.02);
            gui.frame(*app, frame);
            if (pred()) return true;
        }
        return false;
    }
    void use_rig(std::uint16_t port) {
        app->cat_config.cat_backend = cat::Backend::HamlibNet;
        app->cat_config.cat_port = port;
        app->cat_config.cat_ptt_method = cat::PttMethod::Cat;
        app->cat_config.cat_split = cat::Split::Fake;
        app->tx_freq = 2200.0f;  // the dial moves up 500 Hz while keyed
        app->cat_connect();
    }
    void use_web_remote(std::uint16_t port) {
        app->remote_enabled = true;
        app->remote_port = port;
        app->remote_pin = "1234";
        app->remote_apply();
        ASSERT_TRUE(app->remote) << app->remote_error;
    }
    static void report(const char* what, double ms) { std::cout << "exit time, " << what << ": " << ms << " ms\n"; }
};

// Everything up: the radio keyed on a shifted dial, the web remote, a reporter holding spots, and three QSOs
// for udp_daemon. The radio hears PTT off before the restore, the daemon every QSO before the goodbye, the
// collector the held spots within the reporter's wait.
TEST_F(ExitPeers, WithEverythingUpEachPeerIsLeftAsItShouldBe) {
    TracedRig rig(home.root() / "rigctld.trace");
    testing::UdpDaemon daemon;
    ASSERT_TRUE(daemon.started());
    ASSERT_EQ(testing::ask(rig.port(), "F 14074000"), "RPRT 0");
    use_rig(rig.port());
    app->udp_config.port = daemon.port();
    app->udp_apply();
    ASSERT_TRUE(app->udp);
    const std::uint16_t remote_port = testing::free_port();
    use_web_remote(remote_port);
    ASSERT_TRUE(frames_until([&] { return app->cat_status.connected && app->cat_status.dial_hz; }));
    app->ptt_test = true;
    ASSERT_TRUE(frames_until([&] { return testing::ask(rig.port(), "t") == "1"; }));
    ASSERT_EQ(app->dial_restore, 14074000u);
    ASSERT_EQ(testing::ask(rig.port(), "f"), "14074500");
    ASSERT_TRUE(daemon.wait_for("Discovered WSJT-X instance: WSJT-X - KYB-WOM")) << daemon.transcript();
    three_pending(*app);
    // Started last: the frames drop a reporter the settings do not ask for.
    auto collector = platform::UdpSocket::bind("127.0.0.1", 0).value();
    ASSERT_TRUE(collector.set_recv_timeout(50ms).ok());
    app->reporter.emplace(pskreporter::Reporter::start({"Q1KMN", "JN35", pskreporter::SOFTWARE, ""},
                                                       {"127.0.0.1", collector.local_port()}, 300.0)
                              .value());
    app->reporter->send(pskreporter::Spot{"QH2EV", "JO62", "FT8", 14075234, -5, 1800000000});
    app->reporter->send(pskreporter::Spot{"Q4NHJ", "", "FT8", 14075900, -15, 1800000000});

    Arrival spots;
    std::atomic<bool> armed{true};
    Steady::time_point t0 = Steady::now();
    std::thread collecting = collect_one(collector, t0, armed, spots);
    app->on_exit();
    const double spent = ms_since(t0);
    collecting.join();
    report("radio, UDP link, web remote, PSK Reporter up, 3 pending QSOs", spent);
    EXPECT_LT(spent, static_cast<double>(exit_bound(3).count()));

    // The radio: unkeyed, then back on its dial, as hamlib's own client and the trace see it.
    EXPECT_FALSE(app->cat);
    EXPECT_EQ(rigctl(rig.port(), "t"), "0");
    EXPECT_EQ(rigctl(rig.port(), "f"), "14074000");
    const std::string trace = rig.trace();
    const auto keyed = trace.find("set_ptt ptt=1");
    ASSERT_NE(keyed, std::string::npos) << trace;
    const auto unkeyed = trace.find("set_ptt ptt=0", keyed);
    const auto restored = trace.find("rig_set_freq called vfo=currVFO, freq=14074000", keyed);
    ASSERT_NE(unkeyed, std::string::npos);
    ASSERT_NE(restored, std::string::npos);
    EXPECT_LT(unkeyed, restored);

    // The companion: three QSOs, each logged and its ADIF, then the instance is gone.
    ASSERT_TRUE(daemon.wait_for("Removed WSJT-X instance: WSJT-X - KYB-WOM")) << daemon.transcript();
    const auto lines = daemon.lines();
    std::vector<std::string> seen;
    for (const auto& l : lines) {
        for (const char* what : {"Logged Q", "ADIF:", "Removed WSJT-X instance"})
            if (l.find(what) != std::string::npos) seen.emplace_back(what);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Logged Q", "ADIF:", "Logged Q", "ADIF:", "Logged Q",
                                              "ADIF:", "Removed WSJT-X instance"}))
        << daemon.transcript();
    for (const char* call : {"Logged QX7TR", "Logged QB2BB", "Logged Q4NHJ"})
        EXPECT_EQ(daemon.count(call), 1u) << daemon.transcript();

    // PSK Reporter: the held spots went out within the reporter's wait.
    ASSERT_GE(spots.at_ms, 0.0) << "no datagram reached the collector";
    std::cout << "held spots reached the collector " << spots.at_ms << " ms into the exit\n";
    EXPECT_LT(spots.at_ms, 400.0);
    const auto d = testing::read_ipfix(spots.bytes);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.spots.size(), 2u);
    const std::string shown = dissected(spots.bytes, home.root());
    EXPECT_EQ(shown.find("EXIT"), std::string::npos) << shown;
    for (const char* call : {"Type 1: Value (hex bytes): 51 48 32 45 56", "Type 1: Value (hex bytes): 51 34 4e 48 4a"})
        EXPECT_NE(shown.find(call), std::string::npos) << call << "\n" << shown;

    EXPECT_FALSE(app->remote);
    EXPECT_TRUE(port_free(remote_port));
}

// The three announcements as a companion's socket receives them: each QSO's Status, QSO Logged and Logged
// ADIF together, the next QSO after the pause, Close last.
TEST_F(ExitPeers, AnnouncementsArePacedThenClose) {
    testing::UdpListener peer;
    app->udp_config.port = peer.port();
    app->udp_apply();
    ASSERT_TRUE(app->udp);
    peer.drain();
    three_pending(*app);

    std::vector<std::pair<double, std::uint32_t>> heard;
    std::atomic<bool> done{false};
    const Steady::time_point t0 = Steady::now();
    std::thread listening([&] {
        while (!done.load() || heard.empty() || heard.back().second != udp::CLOSE) {
            for (auto& d : peer.drain()) heard.emplace_back(ms_since(t0), d.header.type);
            if (ms_since(t0) > 5000) return;
        }
    });
    app->on_exit();
    report("UDP link up, 3 pending QSOs", ms_since(t0));
    done = true;
    listening.join();

    std::vector<std::uint32_t> types;
    for (const auto& [at, type] : heard) types.push_back(type);
    ASSERT_EQ(types, (std::vector<std::uint32_t>{udp::STATUS, udp::QSO_LOGGED, udp::LOGGED_ADIF, udp::STATUS,
                                                 udp::QSO_LOGGED, udp::LOGGED_ADIF, udp::STATUS, udp::QSO_LOGGED,
                                                 udp::LOGGED_ADIF, udp::CLOSE}));
    // The listener takes the datagrams in with a short delay of its own: a little slack below the pause.
    for (std::size_t group = 1; group < 3; ++group)
        EXPECT_GE(heard[3 * group].first - heard[3 * group - 3].first, 280.0);
    EXPECT_GE(heard[9].first - heard[6].first, 280.0) << "Close after the last pause";
}

// Services that never answer: a radio that stopped responding, a web-remote client that fell silent, an online
// logbook that takes the upload and never replies, a time check on a silent port. The exit and the drop of
// the state end within the bound, and the web remote's port is free again.
TEST_F(ExitPeers, StuckServicesEndWithinTheBound) {
    testing::DummyRig rig;
    ASSERT_EQ(rig.ask("F 14074000"), "RPRT 0");
    use_rig(rig.port());
    ASSERT_TRUE(frames_until([&] { return app->cat_status.connected; }));
    ::kill(static_cast<pid_t>(rig.pid()), SIGSTOP);  // the DummyRig lets it go on again before it ends it

    const std::uint16_t remote_port = testing::free_port();
    use_web_remote(remote_port);
    const int client = silent_client(remote_port);

    std::optional<testing::RawServer> logbook(std::in_place, testing::RawServer::Reply::Silent);
    app->cloudlog_config.url = logbook->url();
    app->cloudlog_config.key = "cl0123456789abcdef";
    app->cloudlog_config.station_id = "1";
    app->cloudlog_config.enabled = true;
    app->log = {qso("QH2EV", "JO62")};
    app->number_log();
    app->cloudlog_send(app->log[0].id);
    EXPECT_FALSE(app->uploads_in_flight.empty());

    auto silent_ntp = platform::UdpSocket::bind("127.0.0.1", 0).value();
    // Two silent servers, 1.5 s each: the check is still waiting when the state is gone.
    app->clock_servers = {ntp::Server{"127.0.0.1", silent_ntp.local_port()},
                          ntp::Server{"127.0.0.1", silent_ntp.local_port()}};
    app->clock_rx.reset();
    app->start_clock_check();
    EXPECT_TRUE(app->clock_rx);
    app->reporter.emplace(pskreporter::Reporter::start({"Q1KMN", "JN35", pskreporter::SOFTWARE, ""},
                                                       {"127.0.0.1", silent_ntp.local_port()}, 300.0)
                              .value());
    std::this_thread::sleep_for(100ms);  // the requests are on their way

    const Steady::time_point t0 = Steady::now();
    app->on_exit();
    const double exit_ms = ms_since(t0);
    app.reset();
    const double spent = ms_since(t0);
    report("radio, web-remote client, online logbook, time check stuck (exit callback)", exit_ms);
    report("the same, with the state dropped", spent);
    EXPECT_LT(spent, static_cast<double>(exit_bound(0).count()));
    EXPECT_TRUE(port_free(remote_port));
    ::close(client);

    // The requests left running end after the state: the logbook now closes its connection, the time check
    // runs out. What they touch is their own (the sanitizer build watches this wait).
    logbook.reset();
    std::this_thread::sleep_for(1500ms);
}

}  // namespace
}  // namespace kyb_wom::app
