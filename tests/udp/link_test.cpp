// The link over real loopback sockets: what it sends, whom it obeys, how much it reads per frame.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/udp_listener.hpp"
#include "udp/udp.hpp"

namespace kyb_wom::udp {
namespace {

using testing::UdpListener;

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
        EXPECT_EQ(client_id(), jtalert ? "WSJT-X - KYB-WOM-RX2" : "KYB-WOM-RX2");
        link->heartbeat();
        link->clear();
        EXPECT_EQ(link->stats().sent, 2u);
        EXPECT_FALSE(link->stats().last_error);
        EXPECT_NE(link->local_port(), 0);
        { UdpLink moved = std::move(*link); }  // released once, by the moved-to link
        const auto got = peer.drain();
        EXPECT_EQ(UdpListener::types(got), (std::vector<std::uint32_t>{HEARTBEAT, CLEAR, CLOSE}));
        for (const auto& d : got) EXPECT_EQ(d.header.id, client_id());
    }
}

TEST(UdpLink, BadHostsAreTexts) {
    auto name = UdpLink::open(config_for(2237, true, "no-such-host.invalid"), "KYB-WOM");
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().rfind("indirizzo non valido: ", 0), 0u) << name.error();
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

Msg halt(std::string_view id) {
    Msg m = Msg::create(HALT_TX, id);
    m.boolean(true);
    return m;
}

TEST(UdpLink, AnIpv6LiteralGetsAnIpv6SocketAndItsPeerSteers) {
    auto peer = platform::UdpSocket::bind("::1", 0);
    ASSERT_TRUE(peer) << peer.error();
    ASSERT_TRUE(peer->set_recv_timeout(std::chrono::milliseconds(500)));
    for (const char* host : {"::1", "[::1]"}) {
        auto link = UdpLink::open(config_for(peer->local_port(), true, host), "KYB-WOM");
        ASSERT_TRUE(link) << host << ": " << link.error();
        EXPECT_EQ(link->target().text(), "[::1]:" + std::to_string(peer->local_port()));
        EXPECT_EQ(link->accepted_senders(), "::1");
        link->heartbeat();
        std::vector<std::byte> buf(RECEIVE_BUFFER);
        auto got = peer->receive(buf);
        ASSERT_TRUE(got && *got) << host;
        auto header = read_header(std::span<const std::byte>(buf.data(), (*got)->size));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, HEARTBEAT);
        ASSERT_TRUE((*got)->from.ip6) << "sent from an IPv6 socket";
        EXPECT_EQ((*got)->from.port, link->local_port());

        ASSERT_TRUE(peer->send_to((*got)->from, halt("WSJT-X").bytes()));
        std::vector<Request> requests;
        for (int i = 0; i < 50 && requests.empty(); ++i) requests = link->poll();
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(link->stats().refused, 0u);
        // An IPv4 endpoint cannot be reached from the IPv6 socket: a send error, not a crash or a silent loss.
        EXPECT_FALSE(peer->send_to(platform::UdpEndpoint{0x7f000001, 2237}, halt("WSJT-X").bytes()));
        { UdpLink released = std::move(*link); }
        got = peer->receive(buf);
        ASSERT_TRUE(got && *got);
        EXPECT_EQ(read_header(std::span<const std::byte>(buf.data(), (*got)->size))->type, CLOSE);
    }
}

TEST(UdpLink, ObeysOnlyAcceptedIdsButCountsEveryone) {
    UdpListener peer;
    auto link = UdpLink::open(config_for(peer.port()), "KYB-WOM");
    ASSERT_TRUE(link);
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
    EXPECT_EQ(got.size(), 4u);
    const LinkStats s = link->stats();
    EXPECT_EQ(s.received, 6u);
    ASSERT_TRUE(s.last_peer);
    EXPECT_EQ(s.last_peer->id, "JTDX");
    EXPECT_EQ(s.last_peer->type, HALT_TX);
    EXPECT_EQ(s.refused, 0u);
}

TEST(UdpLink, RefusesRequestsFromAnotherAddress) {
    UdpListener target;                 // the configured peer, 127.0.0.1
    UdpListener intruder("127.0.0.2");  // someone else on this machine
    auto link = UdpLink::open(config_for(target.port()), "KYB-WOM");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->accepted_senders(), "127.0.0.1");
    intruder.send_to(link->local_port(), halt("WSJT-X"));
    std::vector<Request> got;
    for (int i = 0; i < 50 && link->stats().received == 0; ++i) {
        auto more = link->poll();
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(link->stats().received, 1u);
    EXPECT_EQ(link->stats().refused, 1u);
    EXPECT_EQ(link->stats().refused_from, "127.0.0.2");
}

TEST(UdpLink, ReadsALimitedNumberPerPollAndDropsCutDatagrams) {
    UdpListener peer;
    auto link = UdpLink::open(config_for(peer.port()), "KYB-WOM");
    ASSERT_TRUE(link);
    // The system's default receive queue holds about 256 small datagrams, so the limit is shown smaller.
    constexpr std::size_t LIMIT = 10;
    constexpr std::size_t SENT = LIMIT + 2;
    for (std::size_t i = 0; i < SENT; ++i) peer.send_to(link->local_port(), halt("WSJT-X"));
    std::size_t first = 0;
    for (int i = 0; i < 50 && first == 0; ++i) first = link->poll(LIMIT).size();
    EXPECT_EQ(first, LIMIT);
    EXPECT_EQ(link->poll(LIMIT).size(), SENT - LIMIT);

    Msg long_text = Msg::create(FREE_TEXT, "WSJT-X");
    long_text.utf8(std::string(5000, 'A')).boolean(true);
    peer.send_to(link->local_port(), long_text);
    std::size_t cut = 0;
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

// A listener joined to an IPv6 group, reading the hop limit each datagram arrived with.
struct Ipv6GroupListener {
    int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    std::uint16_t port = 0;

    Ipv6GroupListener(const in6_addr& group, unsigned interface_index) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        socklen_t size = sizeof any;
        const int on = 1;
        const ipv6_mreq join{group, interface_index};
        const timeval wait{1, 0};
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << std::strerror(errno);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &size), 0);
        port = ntohs(any.sin6_port);
        EXPECT_EQ(::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &join, sizeof join), 0) << std::strerror(errno);
        EXPECT_EQ(::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on), 0);
        EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
    }
    ~Ipv6GroupListener() { ::close(fd); }

    struct Got {
        std::vector<std::byte> bytes;
        int hops = -1;
        sockaddr_in6 from{};
    };
    std::optional<Got> receive() {
        Got g;
        g.bytes.resize(RECEIVE_BUFFER);
        iovec io{g.bytes.data(), g.bytes.size()};
        alignas(cmsghdr) char control[64];
        msghdr m{};
        m.msg_name = &g.from;
        m.msg_namelen = sizeof g.from;
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &m, 0);
        if (n < 0) return std::nullopt;
        g.bytes.resize(static_cast<std::size_t>(n));
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)
                std::memcpy(&g.hops, CMSG_DATA(c), sizeof g.hops);
        return g;
    }
};

TEST(UdpLink, AnIpv6GroupGetsOneHopAndThisMachineSteersIt) {
    in6_addr group{};
    ASSERT_EQ(inet_pton(AF_INET6, "ff12::2237", &group), 1);
    for (bool jtalert : {false, true}) {
        // With the JTAlert integration the group goes out of loopback where loopback can carry it.
        const auto lo = platform::ipv6_multicast_loopback();
        Ipv6GroupListener listener(group, jtalert && lo ? *lo : 0);
        auto link = UdpLink::open(config_for(listener.port, jtalert, "ff12::2237"), "KYB-WOM");
        ASSERT_TRUE(link) << link.error();
        EXPECT_EQ(link->accepted_senders(), "questo computer");
        link->heartbeat();
        EXPECT_FALSE(link->stats().last_error)
            << "this machine needs an interface that carries IPv6 multicast: " << link->stats().last_error.value_or("");
        auto got = listener.receive();
        ASSERT_TRUE(got) << "the group's listener on this machine heard nothing";
        EXPECT_EQ(read_header(got->bytes)->type, HEARTBEAT);
        EXPECT_EQ(got->hops, 1);

        // Requests from this machine, by loopback and by the address the datagram came from, are obeyed.
        sockaddr_in6 loopback{};
        loopback.sin6_family = AF_INET6;
        loopback.sin6_addr = in6addr_loopback;
        loopback.sin6_port = htons(link->local_port());
        sockaddr_in6 own = got->from;
        for (const sockaddr_in6& to : {loopback, own}) {
            const Msg m = halt("WSJT-X");
            ASSERT_EQ(::sendto(listener.fd, m.bytes().data(), m.bytes().size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(m.bytes().size()))
                << std::strerror(errno);
            std::size_t n = 0;
            for (int i = 0; i < 50 && n == 0; ++i) {
                n = link->poll().size();
                if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(n, 1u) << "jtalert " << jtalert;
        }
        EXPECT_EQ(link->stats().refused, 0u);
    }
}

}  // namespace
}  // namespace kyb_wom::udp
