// An IPv6 multicast group as the link's target, heard by a listener of this machine (POSIX sockets, to read the
// hop limit each datagram arrived with).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "udp/udp.hpp"

namespace kyb_wom::udp {
namespace {

UdpConfig config_for(std::uint16_t port, bool jtalert, std::string host) {
    UdpConfig c;
    c.host = std::move(host);
    c.port = port;
    c.jtalert = jtalert;
    return c;
}

Msg halt(std::string_view id) {
    Msg m = Msg::create(HALT_TX, id);
    m.boolean(true);
    return m;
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

// Whether this machine can send to an IPv6 group at all, asked of a plain socket: a machine without IPv6, or a
// container whose interfaces carry no IPv6 multicast, says "Network is unreachable" before the link is involved.
bool machine_sends_ipv6_multicast(const in6_addr& group) {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = group;
    to.sin6_port = htons(9);
    const char byte = 0;
    const bool sent = ::sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 1;
    ::close(fd);
    return sent;
}

TEST(UdpLink, AnIpv6GroupGetsOneHopAndThisMachineSteersIt) {
    in6_addr group{};
    ASSERT_EQ(inet_pton(AF_INET6, "ff12::2237", &group), 1);
    if (!machine_sends_ipv6_multicast(group))
        GTEST_SKIP() << "this machine has no interface that carries IPv6 multicast";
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
