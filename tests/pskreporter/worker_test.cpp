/*
 * Tests when spots are queued, sent, kept or lost, by driving a Worker step by step and reading
 * what reaches a collector on loopback. Rig passes commands or idle turns straight to the worker,
 * and the tests move its monotonic time by hand, so minutes and hours pass without waiting. The
 * worker reports through a status shared under a mutex, which the tests compare with the datagrams
 * received. The last test uses the real Reporter instead, from its start to the drop of its
 * handle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.hpp"
#include "platform/udp_socket.hpp"
#include "pskreporter/pskreporter.hpp"
#include "support/ipfix_reader.hpp"

namespace kyb_wom::pskreporter {
namespace {

using testing::IpfixDatagram;
using testing::read_ipfix;

// A collector on loopback that keeps what it receives.
class Collector {
public:
    Collector() : socket_(platform::UdpSocket::bind("127.0.0.1", 0).value()) {
        EXPECT_TRUE(socket_.set_recv_timeout(std::chrono::milliseconds(100)).ok());
    }
    Endpoint endpoint() const { return Endpoint{"127.0.0.1", socket_.local_port()}; }
    // Every datagram that has arrived, read back.
    std::vector<IpfixDatagram> take(std::chrono::milliseconds first_wait = std::chrono::milliseconds(100)) {
        // first_wait applies to the first datagram only, so a test that expects silence waits just
        // that long. After each arrival the limit falls to 20 ms, and the first quiet spell ends
        // the loop.
        EXPECT_TRUE(socket_.set_recv_timeout(first_wait).ok());
        std::vector<IpfixDatagram> got;
        for (;;) {
            // 65536 bytes are more than a UDP datagram can hold, so none is truncated here.
            std::vector<std::byte> buf(65536);
            auto r = socket_.receive(buf);
            if (!r || !*r) break;
            std::vector<std::uint8_t> bytes(buf.size());
            for (std::size_t i = 0; i < (*r)->size; ++i) bytes[i] = static_cast<std::uint8_t>(buf[i]);
            bytes.resize((*r)->size);
            got.push_back(read_ipfix(bytes));
            EXPECT_EQ(got.back().error, "");
            EXPECT_TRUE(socket_.set_recv_timeout(std::chrono::milliseconds(20)).ok());
        }
        return got;
    }

private:
    platform::UdpSocket socket_;
};

// Grid, mode and SNR are fixed, as the tests vary only the call, the frequency and the time of the
// spot.
Spot spot(std::string call, std::uint32_t freq, std::uint32_t time) {
    return Spot{std::move(call), "JO62", "FT8", freq, -7, time};
}

// A worker on an injected monotonic clock, sending to a loopback collector.
struct Rig {
    // Members are built in the order of their declaration, so the worker has to stay last: it
    // takes the collector's endpoint and the shared status, and its clock reads t through this.
    // That captured pointer also means that a Rig must not be copied or moved.
    explicit Rig(Station st = Station{"Q1KMN", "JN35", SOFTWARE, ""}, std::optional<Endpoint> to = std::nullopt)
        : shared(std::make_shared<SharedStatus>()),
          worker(std::move(st), shared, to.value_or(collector.endpoint()), SEND_INTERVAL, [this] { return t; }) {}
    void cmd(Cmd c) { worker.pass(std::move(c), false); }
    void idle() { worker.pass(std::nullopt, false); }
    Status status() const {
        std::lock_guard lock(shared->mutex);
        return shared->status;
    }
    // The earliest regular send: the start at 1000, one minute, and the worker's jitter of 0 to 29
    // s.
    double first_due() const { return 1000.0 + 60.0 + worker.jitter(); }

    // The wall clock stands still and is separate from t. It gives the export time and last_send,
    // while t decides when a send is due.
    platform::ScopedTestClock wall{1'700'000'000.0};
    double t = 1000.0;
    Collector collector;
    std::shared_ptr<SharedStatus> shared;
    Worker worker;
};

// A repeat is judged by the times in the spots, not by the worker's clock, which stands still
// here. A dropped repeat doesn't renew the stored time: 11799 is dropped, yet 11800 is still
// measured from 10000 and is queued. From then on 11800 is the reference, so 13599, 1799 s later,
// is dropped.
TEST(PskWorker, RepeatsOfACallInTheSameMegahertzAreDroppedFor1800s) {
    Rig r;
    struct Case {
        Spot s;
        bool queued;
    } cases[] = {
        {spot("QH2EV", 14075000, 10000), true},
        {spot("QH2EV", 14075900, 11799), false},  // same call, same whole MHz, 1799 s later
        {spot("QH2EV", 14074000, 9000), false},   // earlier than the stored time: a repeat
        {spot("QH2EV", 7074000, 10500), true},    // another band is another key
        {spot("qh2ev", 14075000, 10500), true},   // the call is taken exactly as received
        {spot("QH2EV", 14075000, 11800), true},   // 1800 s later: queued, the new reference
        {spot("QH2EV", 14075000, 13599), false},
        {spot("", 14075000, 20000), false},
    };
    std::size_t expected = 0;
    for (auto& c : cases) {
        r.cmd(c.s);
        // The bool adds 1 for a queued spot and 0 for a dropped one, which gives 4 at the end.
        expected += c.queued;
        EXPECT_EQ(r.worker.queued(), expected) << c.s.call << " " << c.s.time;
    }
    EXPECT_EQ(r.status().pending, expected);
}

TEST(PskWorker, FirstSendComesAfterAMinuteAndTheJitterThenEveryFiveMinutes) {
    Rig r;
    // The jitter comes from the random-looking domain id, so it is fixed for the life of a worker.
    EXPECT_EQ(r.worker.jitter(), r.worker.domain_id() % 30);
    r.cmd(spot("QH2EV", 14075000, 1));
    r.t = r.first_due() - 0.1;
    r.idle();
    EXPECT_TRUE(r.collector.take(std::chrono::milliseconds(50)).empty());
    r.t = r.first_due();
    r.idle();
    auto got = r.collector.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].spots.size(), 1u);
    EXPECT_EQ(got[0].export_time, 1'700'000'000u);
    const Status st = r.status();
    EXPECT_EQ(st.sent, 1u);
    EXPECT_EQ(st.pending, 0u);
    EXPECT_EQ(st.last_send, 1'700'000'000.0);
    EXPECT_FALSE(st.error);

    // The due instant passes while nothing waits: the next spot goes at once, alone, and sets the next due.
    r.t += 1000.0;
    // An idle turn with an empty queue sends nothing and leaves the due time in the past, which is
    // why the next spot goes out in its own pass.
    r.idle();
    r.cmd(spot("Q4NHJ", 14075000, 2));
    EXPECT_EQ(r.collector.take().size(), 1u);
    const double sent_at = r.t;
    r.cmd(spot("Q5ABC", 14075000, 3));
    // The next due time counts from the actual send, not from the one that was missed, and the
    // jitter is added to the 300 s again.
    r.t = sent_at + 300.0 + r.worker.jitter() - 0.1;
    r.idle();
    EXPECT_TRUE(r.collector.take(std::chrono::milliseconds(50)).empty());
    r.t = sent_at + 300.0 + r.worker.jitter();
    r.idle();
    EXPECT_EQ(r.collector.take().size(), 1u);
}

TEST(PskWorker, StopSendsNowAndStopWithNothingQueuedSendsNothing) {
    Rig r;
    r.cmd(Stop{});
    EXPECT_TRUE(r.collector.take(std::chrono::milliseconds(50)).empty());
    r.cmd(spot("QH2EV", 14075000, 1));
    // Through pass(), Stop sends the queue without waiting for the due time, and the worker can
    // still be used afterwards.
    r.cmd(Stop{});
    auto got = r.collector.take();
    ASSERT_EQ(got.size(), 1u);
    // The first Stop had nothing to send and so used up no sequence number.
    EXPECT_EQ(got[0].sequence, 0u);
}

TEST(PskWorker, WithoutAStationCallNothingIsSentUntilOneIsSet) {
    Rig r(Station{"", "JN35", SOFTWARE, ""});
    r.cmd(spot("QH2EV", 14075000, 1));
    r.cmd(spot("Q4NHJ", 14075000, 1));
    r.cmd(Stop{});
    r.t += 10000.0;
    r.idle();
    EXPECT_TRUE(r.collector.take(std::chrono::milliseconds(50)).empty());
    // Neither Stop nor a due time long past may discard the spots while the station has no call.
    EXPECT_EQ(r.status().pending, 2u);
    r.cmd(Station{"Q1KMN", "JN35", SOFTWARE, "verticale"});
    r.idle();  // the due instant has long passed
    auto got = r.collector.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].spots.size(), 2u);
    EXPECT_EQ(got[0].receiver[3], "verticale");
}

TEST(PskWorker, TheFirstThreeDatagramsCarryTemplatesThenOnlyAfterAnHour) {
    Rig r;
    std::vector<bool> with_templates;
    auto send_one = [&](std::uint32_t n) {
        // Each call is new, so the filter for repeats drops none of them and each round gives one
        // datagram.
        r.cmd(spot("Q" + std::to_string(n) + "AB", 14075000, n));
        r.cmd(Stop{});
        for (const auto& d : r.collector.take()) with_templates.push_back(!d.templates.empty());
    };
    for (std::uint32_t n = 1; n <= 5; ++n) send_one(n);
    // The hour counts from the last datagram with templates, the third, sent at 1000. At 4600
    // exactly 3600 s have passed and the sixth goes without; at 4600.5 the seventh carries them,
    // and the hour starts again, so the eighth doesn't.
    r.t += 3600.0;  // not more than an hour yet
    send_one(6);
    r.t += 0.5;
    send_one(7);
    send_one(8);
    EXPECT_EQ(with_templates, (std::vector<bool>{true, true, true, false, false, false, true, false}));
}

TEST(PskWorker, AFlushOfManySpotsGoesOutInDatagramsOfAbout1400Bytes) {
    Rig r;
    for (std::uint32_t n = 0; n < 300; ++n) r.cmd(spot("QX" + std::to_string(n), 14075000, n));
    // One spot alone longer than the budget still goes, in a datagram of its own.
    Spot big = spot(std::string(254, 'Q') + "1", 7074000, 0);
    big.grid = std::string(254, 'A');
    big.mode = std::string(254, 'F');
    // This replaces the call given above. With 250 + 1 = 251 bytes it stays under the limit of 254
    // for one text.
    big.call = std::string(250, 'Q') + "1";
    r.cmd(big);
    r.cmd(Stop{});
    auto got = r.collector.take();
    ASSERT_GE(got.size(), 6u);
    std::size_t spots = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The sequence goes up by one for each datagram, however many spots it carries.
        EXPECT_EQ(got[i].sequence, i);
        EXPECT_FALSE(got[i].spots.empty());
        // The last datagram is left out of the limit because it holds the big spot.
        if (i + 1 < got.size()) {
            EXPECT_LE(got[i].length, 1400u);
        }
        spots += got[i].spots.size();
    }
    EXPECT_EQ(spots, 301u);
    EXPECT_EQ(got.back().spots.size(), 1u);
    // The three long texts alone take 251 + 254 + 254 = 759 bytes, so a shorter datagram would
    // mean that they were cut.
    EXPECT_GT(got.back().length, 700u);
    EXPECT_EQ(r.status().sent, 301u);
}

TEST(PskWorker, AnUnreachableCollectorKeepsTheSpotsQueued) {
    // An empty host can't be resolved, so the flush ends before any datagram is tried: the spots
    // stay pending and last_send stays unset.
    Rig r(Station{"Q1KMN", "JN35", SOFTWARE, ""}, Endpoint{"", COLLECTOR_PORT});
    r.cmd(spot("QH2EV", 14075000, 1));
    r.cmd(Stop{});
    Status st = r.status();
    // The message begins with the host name, which is empty here, hence the leading space.
    EXPECT_EQ(st.error, " non raggiungibile (rete?)");
    EXPECT_EQ(st.pending, 1u);
    EXPECT_EQ(st.sent, 0u);
    EXPECT_FALSE(st.last_send);
}

TEST(PskWorker, AFailedSendLosesItsSpotsAndDoesNotCountForTheTemplates) {
    // This address resolves, so the failure comes at the send itself. By then the spots have left
    // the queue, and last_send is set although sent stays 0.
    Rig r(Station{"Q1KMN", "JN35", SOFTWARE, ""}, Endpoint{"127.0.0.1", 0});  // port 0: every send fails
    r.cmd(spot("QH2EV", 14075000, 1));
    r.cmd(Stop{});
    Status st = r.status();
    ASSERT_TRUE(st.error);
    EXPECT_NE(*st.error, "");
    EXPECT_EQ(st.pending, 0u);
    EXPECT_EQ(st.sent, 0u);
    EXPECT_TRUE(st.last_send);
}

TEST(PskReporter, DroppingTheHandleSendsWhatIsQueuedAtOnce) {
    Collector c;
    Status before;
    {
        auto rep = Reporter::start(Station{"Q1KMN", "JN35", SOFTWARE, ""}, c.endpoint(), SEND_INTERVAL);
        ASSERT_TRUE(rep.ok());
        rep->send(spot("QH2EV", 14075000, 1));
        rep->send(spot("Q4NHJ", 14075000, 1));
        // Taken while the handle is alive, to show that nothing had gone out before the drop.
        before = rep->snapshot();
    }
    // The 2 s are far below the minute before a first regular send, so a datagram that arrives in
    // this time was sent because of the drop.
    auto got = c.take(std::chrono::milliseconds(2000));
    EXPECT_EQ(before.sent, 0u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].spots.size(), 2u);
}

}  // namespace
}  // namespace kyb_wom::pskreporter
