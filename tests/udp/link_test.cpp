// The link over real loopback sockets: what it sends, whom it obeys, how it reads under a flood.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/udp_flood.hpp"
#include "support/udp_listener.hpp"
#include "udp/udp.hpp"

namespace kyb_wom::udp {
namespace {

using testing::UdpListener;

// JTAlert integration is on unless a test turns it off; it changes the client id and the way
// multicast leaves.
UdpConfig config_for(std::uint16_t port, bool jtalert = true, std::string host = "127.0.0.1") {
    UdpConfig c;
    c.host = std::move(host);
    c.port = port;
    c.jtalert = jtalert;
    return c;
}

TEST(UdpLink, SendsWithTheClientIdAndClosesOnRelease) {
    UdpListener peer;
    for (bool jtalert : {true, false}) {
        auto link = UdpLink::open(config_for(peer.port(), jtalert), "KYB-WOM-RX2");
        ASSERT_TRUE(link) << link.error();
        // The id depends on the mode of the link just opened, so it is checked again in each
        // round.
        EXPECT_EQ(client_id(), jtalert ? "WSJT-X - KYB-WOM-RX2" : "KYB-WOM-RX2");
        link->heartbeat();
        link->clear();
        EXPECT_EQ(link->stats().sent, 2u);
        EXPECT_FALSE(link->stats().last_error);
        EXPECT_NE(link->local_port(), 0);
        { UdpLink moved = std::move(*link); }  // released once, by the moved-to link
        // Draining goes on until the socket has been quiet for one time-out, so a second CLOSE
        // from the move would show up in the list. One sent later by the moved-from link of the
        // first round would show up in the second.
        const auto got = peer.drain();
        EXPECT_EQ(UdpListener::types(got), (std::vector<std::uint32_t>{HEARTBEAT, CLEAR, CLOSE}));
        for (const auto& d : got) EXPECT_EQ(d.header.id, client_id());
    }
}

TEST(UdpLink, BadHostsAreTexts) {
    // The .invalid domain is reserved and never resolves, so this fails on any network.
    auto name = UdpLink::open(config_for(2237, true, "no-such-host.invalid"), "KYB-WOM");
    ASSERT_FALSE(name);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(name.error().rfind("indirizzo non valido: ", 0), 0u) << name.error();
    // In turn: digits that are not hexadecimal, nine groups instead of eight, an unclosed bracket,
    // and a port attached to the host.
    for (const char* bad : {"::zz", "1:2:3:4:5:6:7:8:9", "[::1", "localhost:2237"}) {
        auto v6 = UdpLink::open(config_for(2237, true, bad), "KYB-WOM");
        ASSERT_FALSE(v6) << bad;
        EXPECT_EQ(v6.error().rfind("indirizzo non valido: ", 0), 0u) << v6.error();
    }
    EXPECT_TRUE(needs_lookup("localhost"));
    EXPECT_FALSE(needs_lookup("239.255.0.0"));
    EXPECT_FALSE(needs_lookup("fe80::1"));
    // A name takes its first IPv4 address, even where the system lists ::1 first.
    auto local = resolve_target("localhost", 2237);
    ASSERT_TRUE(local) << local.error();
    EXPECT_EQ(local->ip >> 24, 127u);
}

// A complete Halt Tx request carrying the given id; the tests vary the id or the sending socket to
// see which requests are obeyed.
Msg halt(std::string_view id) {
    Msg m = Msg::create(HALT_TX, id);
    m.boolean(true);
    return m;
}

TEST(UdpLink, AnIpv6LiteralGetsAnIpv6SocketAndItsPeerSteers) {
    auto peer = platform::UdpSocket::bind("::1", 0);
    ASSERT_TRUE(peer) << peer.error();
    ASSERT_TRUE(peer->set_recv_timeout(std::chrono::milliseconds(500)));
    // Both spellings must lead to the same target: the text form has brackets and a port, the
    // accepted sender neither.
    for (const char* host : {"::1", "[::1]"}) {
        auto link = UdpLink::open(config_for(peer->local_port(), true, host), "KYB-WOM");
        ASSERT_TRUE(link) << host << ": " << link.error();
        EXPECT_EQ(link->target().text(), "[::1]:" + std::to_string(peer->local_port()));
        EXPECT_EQ(link->accepted_senders(), "::1");
        link->heartbeat();
        std::vector<std::byte> buf(RECEIVE_BUFFER);
        auto got = peer->receive(buf);
        ASSERT_TRUE(got && *got) << host;
        // Only the received length is parsed; the rest of the buffer is not part of the datagram.
        auto header = read_header(std::span<const std::byte>(buf.data(), (*got)->size));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, HEARTBEAT);
        ASSERT_TRUE((*got)->from.ip6) << "sent from an IPv6 socket";
        EXPECT_EQ((*got)->from.port, link->local_port());

        // Answers the address the heartbeat came from, so the request reaches the link's own
        // socket from the peer it is configured for.
        ASSERT_TRUE(peer->send_to((*got)->from, halt("WSJT-X").bytes()));
        std::vector<Request> requests;
        for (int i = 0; i < 50 && requests.empty(); ++i) requests = link->poll();
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(link->stats().refused, 0u);
        // An IPv4 endpoint cannot be reached from the IPv6 socket: a send error, not a crash or a silent loss.
        EXPECT_FALSE(peer->send_to(platform::UdpEndpoint{0x7f000001, 2237}, halt("WSJT-X").bytes()));
        { UdpLink released = std::move(*link); }
        // Releasing the moved-to link sends CLOSE, which must be the next datagram the peer reads.
        got = peer->receive(buf);
        ASSERT_TRUE(got && *got);
        EXPECT_EQ(read_header(std::span<const std::byte>(buf.data(), (*got)->size))->type, CLOSE);
    }
}

TEST(UdpLink, ObeysOnlyAcceptedIdsButCountsEveryone) {
    UdpListener peer;
    auto link = UdpLink::open(config_for(peer.port()), "KYB-WOM");
    ASSERT_TRUE(link);
    // All six come from the accepted address, so only the id can decide which of them give a
    // request.
    for (std::string_view id : {"GridTracker", "", "WSJT-X", "KYB-WOM", "WSJT-X - KYB-WOM", "JTDX"}) {
        peer.send_to(link->local_port(), halt(id));
    }
    std::vector<std::byte> junk(40, std::byte{1});  // no magic: not even counted
    peer.send_raw(link->local_port(), junk);
    std::vector<Request> got;
    for (int i = 0; i < 50 && got.size() < 4; ++i) {
        auto more = link->poll();
        got.insert(got.end(), more.begin(), more.end());
    }
    // The total alone is checked: four of the six ids give a request.
    EXPECT_EQ(got.size(), 4u);
    const LinkStats s = link->stats();
    // Messages whose id gives no request still count as received, while the junk does not. It
    // arrived last, yet the last peer stays JTDX.
    EXPECT_EQ(s.received, 6u);
    ASSERT_TRUE(s.last_peer);
    EXPECT_EQ(s.last_peer->id, "JTDX");
    EXPECT_EQ(s.last_peer->type, HALT_TX);
    // Refusal concerns the sender's address, not the id, so ignored ids leave this at zero.
    EXPECT_EQ(s.refused, 0u);
}

TEST(UdpLink, RefusesRequestsFromAnotherAddressUnread) {
    UdpListener target;                 // the configured peer, 127.0.0.1
    UdpListener intruder("127.0.0.2");  // someone else on this machine
    auto link = UdpLink::open(config_for(target.port()), "KYB-WOM");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->accepted_senders(), "127.0.0.1");
    // The id is one that is obeyed when it comes from the peer, so the address alone explains the
    // refusal.
    intruder.send_to(link->local_port(), halt("WSJT-X"));
    std::vector<Request> got;
    // Waits on the refusal counter, because no request is expected that could end the loop.
    for (int i = 0; i < 50 && link->stats().refused == 0; ++i) {
        auto more = link->poll();
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(link->stats().refused, 1u);
    EXPECT_EQ(link->stats().refused_from, "127.0.0.2");
    // A refused datagram is counted only as refused: it adds nothing to the received total and
    // does not become the last peer.
    EXPECT_EQ(link->stats().received, 0u);
    EXPECT_FALSE(link->stats().last_peer);
}

TEST(UdpLink, OnePollReadsEverythingWaitingAndDropsCutDatagrams) {
    UdpListener peer;
    auto link = UdpLink::open(config_for(peer.port()), "KYB-WOM");
    ASSERT_TRUE(link);
    // More than the system's default receive queue holds.
    constexpr std::size_t SENT = 600;
    // All 600 are sent before the first poll, so they must fit in the link's socket queue
    // together; a smaller queue would lose some and fail the count below.
    for (std::size_t i = 0; i < SENT; ++i) peer.send_to(link->local_port(), halt("WSJT-X"));
    EXPECT_EQ(link->poll(std::chrono::seconds(2)).size(), SENT);

    Msg long_text = Msg::create(FREE_TEXT, "WSJT-X");
    // The long text makes the datagram larger than the link reads in one piece, so its end, with
    // the closing boolean, is lost.
    long_text.utf8(std::string(5000, 'A')).boolean(true);
    peer.send_to(link->local_port(), long_text);
    std::size_t cut = 0;
    // Ends as soon as the counter moves from 600 to 601: the header survives the cut, so the
    // message is counted although it yields no request.
    for (int i = 0; i < 50 && link->stats().received == SENT; ++i) cut += link->poll().size();
    EXPECT_EQ(link->stats().received, SENT + 1);
    EXPECT_EQ(cut, 0u);  // the cut Free Text gave no request
}

TEST(UdpLink, MulticastWithJtalertLeavesThroughLoopback) {
    // A listener joined to the group on the loopback interface only, as JTAlert is told to listen.
    auto sock = platform::UdpSocket::bind("0.0.0.0", 0, true);
    ASSERT_TRUE(sock);
    ASSERT_TRUE(sock->join_multicast("239.255.0.0", "127.0.0.1").ok());
    (void)sock->set_recv_timeout(std::chrono::milliseconds(300));
    auto link = UdpLink::open(config_for(sock->local_port(), true, "239.255.0.0"), "KYB-WOM");
    ASSERT_TRUE(link);
    // With a group as target there is no single peer address to accept, so the text names this
    // computer instead.
    EXPECT_EQ(link->accepted_senders(), "questo computer");
    link->heartbeat();
    std::vector<std::byte> buf(4096);
    auto got = sock->receive(buf);
    ASSERT_TRUE(got && got->has_value()) << "nothing heard on the loopback interface";
    auto h = read_header(std::span<const std::byte>(buf.data(), (*got)->size));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->type, HEARTBEAT);
    // A request from this machine is obeyed.
    (void)sock->send_to({0x7f000001, link->local_port()}, halt("WSJT-X").bytes());
    std::size_t n = 0;
    for (int i = 0; i < 50 && n == 0; ++i) n = link->poll().size();
    EXPECT_EQ(n, 1u);
}

TEST(UdpLink, ThePeersHaltTxGetsThroughAFloodFromAnotherAddress) {
    UdpListener peer;
    auto link = UdpLink::open(config_for(peer.port()), "KYB-WOM");
    ASSERT_TRUE(link);
    int obeyed = 0;
    // Frames of the window's pace, each polling once.
    const auto frames = [&](int n) {
        // Polling every 33 ms gives about 30 frames a second; at the flood's nominal pace some 990
        // datagrams arrive between two polls.
        for (int f = 0; f < n; ++f) {
            for (const Request& r : link->poll()) obeyed += std::holds_alternative<HaltTx>(r) ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    };
    std::uint64_t flooded = 0;
    {
        // 30 datagrams per millisecond, each the same request with the same id as the peer's, so
        // only the sender's address tells them apart.
        testing::UdpFlood flood(link->local_port(), 30'000, halt("WSJT-X"));
        // Lets the flood fill the queue before the first genuine request is sent.
        frames(10);
        for (int halt_no = 0; halt_no < 10; ++halt_no) {
            peer.send_to(link->local_port(), halt("WSJT-X"));
            // Each request has six frames, about 200 ms, to get through before the next one.
            frames(6);
        }
        // Taken while the flood still runs; leaving the scope then stops and joins its thread.
        flooded = flood.sent();
    }
    // Exactly ten: fewer means a request of the peer was lost, more means one from the flood was
    // obeyed.
    EXPECT_EQ(obeyed, 10) << flooded << " datagrams of the flood sent, " << link->stats().refused << " read";
    // More than half of the flood must have been read and refused, which shows that the polls keep
    // emptying the queue under load.
    EXPECT_GT(link->stats().refused, flooded / 2);
}

}  // namespace
}  // namespace kyb_wom::udp
