/*
 * Exercises the UDP wrapper with real sockets on the loopback addresses. Most tests bind a
 * receiver to a port chosen by the system, send to that port from a second socket and read the
 * datagram back into a buffer of a chosen size. A receive has three outcomes: an error, a success
 * holding nothing when no datagram came, and a success holding a size, a sender and a truncation
 * mark. The last tests, left out on Windows, pin the Italian wording of system and resolver
 * errors.
 */
#include "platform/udp_socket.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <netdb.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error_text.hpp"

using namespace kyb_wom::platform;
using namespace std::chrono_literals;

namespace {

// Copies the characters without the closing zero, so "CQ TEST" gives 7 bytes on the wire.
std::vector<std::byte> bytes_of(const std::string& text) {
    std::vector<std::byte> out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

// Port 0 lets the system pick a free port, so tests running side by side don't collide. EXPECT is
// used because ASSERT returns without a value and can't stand in a function that returns one.
UdpSocket bound_loopback() {
    auto sock = UdpSocket::bind("127.0.0.1", 0);
    EXPECT_TRUE(sock) << sock.error();
    return std::move(*sock);
}

}  // namespace

TEST(UdpSocket, SendsAndReceivesOnLoopbackWithTheSendersAddress) {
    UdpSocket rx = bound_loopback();
    ASSERT_NE(rx.local_port(), 0);
    // With a limit on the wait, a lost datagram fails the test instead of hanging it.
    ASSERT_TRUE(rx.set_recv_timeout(1000ms));
    auto tx = UdpSocket::open();
    ASSERT_TRUE(tx) << tx.error();

    // Sending by host name takes the send through name lookup as well; other tests pass a numeric
    // endpoint.
    auto sent = tx->send_to("localhost", rx.local_port(), bytes_of("CQ TEST"));
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, 7u);

    std::vector<std::byte> buf(64);
    auto got = rx.receive(buf);
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->size, 7u);
    EXPECT_FALSE((*got)->truncated);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), 7), "CQ TEST");
    // The address is a plain number with the first part in the top byte: 0x7f is 127, so
    // 0x7f000001 is 127.0.0.1.
    EXPECT_EQ((*got)->from.ip, 0x7f000001u);
    // tx was opened without a port of its own; the system gives it one by the first send, so
    // local_port() is read after it.
    EXPECT_EQ((*got)->from.port, tx->local_port());
    EXPECT_EQ(UdpEndpoint({0x7f000001u, 6980}).text(), "127.0.0.1:6980");
}

TEST(UdpSocket, ASenderBoundToAnotherLoopbackAddressIsSeenWithIt) {
    UdpSocket rx = bound_loopback();
    ASSERT_TRUE(rx.set_recv_timeout(1000ms));
    auto tx = UdpSocket::bind("127.0.0.2", 0);
    ASSERT_TRUE(tx) << tx.error();
    ASSERT_TRUE(tx->send_to({0x7f000001u, rx.local_port()}, bytes_of("QRZ")));
    std::vector<std::byte> buf(64);
    auto got = rx.receive(buf);
    ASSERT_TRUE(got && got->has_value());
    EXPECT_EQ((*got)->from.text(), UdpEndpoint({0x7f000002u, tx->local_port()}).text());
}

TEST(UdpSocket, TimedReceiveGivesNothingAfterItsTimeout) {
    UdpSocket rx = bound_loopback();
    ASSERT_TRUE(rx.set_recv_timeout(100ms));
    std::vector<std::byte> buf(16);
    const auto t0 = std::chrono::steady_clock::now();
    auto got = rx.receive(buf);
    const auto waited = std::chrono::steady_clock::now() - t0;
    // Running out of time is not an error: the result is a success that holds no datagram.
    ASSERT_TRUE(got) << got.error();
    EXPECT_FALSE(got->has_value());
    // The 10 ms of slack allow for a system timer that fires slightly early.
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 1000ms);
}

TEST(UdpSocket, NonBlockingReceiveReturnsAtOnce) {
    UdpSocket rx = bound_loopback();
    ASSERT_TRUE(rx.set_nonblocking(true));
    std::vector<std::byte> buf(16);
    auto got = rx.receive(buf);
    ASSERT_TRUE(got) << got.error();
    EXPECT_FALSE(got->has_value());
}

TEST(UdpSocket, LongerDatagramIsMarkedTruncated) {
    UdpSocket rx = bound_loopback();
    ASSERT_TRUE(rx.set_recv_timeout(1000ms));
    auto tx = UdpSocket::open();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->send_to(UdpEndpoint{0x7f000001u, rx.local_port()}, bytes_of("0123456789")));
    std::vector<std::byte> buf(4);
    auto got = rx.receive(buf);
    ASSERT_TRUE(got && got->has_value());
    EXPECT_TRUE((*got)->truncated);
    // The size is the number of bytes stored in the buffer, 4 here, not the 10 that were sent.
    EXPECT_EQ((*got)->size, 4u);
}

TEST(UdpSocket, PortInUseIsRefusedUnlessShared) {
    UdpSocket first = bound_loopback();
    // The first socket was bound without sharing, so its port is refused. In the second half both
    // sockets ask for sharing with the third argument.
    auto second = UdpSocket::bind("127.0.0.1", first.local_port());
    EXPECT_FALSE(second);
    EXPECT_FALSE(second.error().empty());

    auto shared_a = UdpSocket::bind("0.0.0.0", 0, true);
    ASSERT_TRUE(shared_a);
    auto shared_b = UdpSocket::bind("0.0.0.0", shared_a->local_port(), true);
    EXPECT_TRUE(shared_b) << shared_b.error();
}

TEST(UdpSocket, BadAddressesAreErrors) {
    // 300 doesn't fit in one byte of an address. The ending .invalid in the next check is
    // reserved, so no real host can have such a name.
    EXPECT_FALSE(UdpSocket::bind("300.1.1.1", 0));
    EXPECT_FALSE(resolve_udp("no-such-host.invalid", 1));
    // No name is no host (Windows' resolver would answer with this computer's addresses).
    EXPECT_FALSE(resolve_udp("", 1));
    EXPECT_FALSE(resolve_udp_all("", 1));
    EXPECT_FALSE(UdpSocket::open()->send_to("", 2237, bytes_of("x")));
    UdpSocket sock = bound_loopback();
    EXPECT_FALSE(sock.join_multicast("not-an-address"));
}

TEST(UdpSocket, MulticastGroupCarriesDatagramsOnLoopback) {
    auto rx = UdpSocket::bind("0.0.0.0", 0, true);
    ASSERT_TRUE(rx);
    ASSERT_TRUE(rx->set_recv_timeout(1000ms));
    // The second argument names the interface on which the group is joined. The sender must use
    // the same one, or the datagram would leave by the system's default interface and not reach
    // this membership.
    auto joined = rx->join_multicast("239.255.77.1", "127.0.0.1");
    ASSERT_TRUE(joined) << joined.error();
    auto tx = UdpSocket::open();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->set_multicast_interface("127.0.0.1"));
    // A TTL of 1 keeps the datagram from being routed beyond the local network.
    ASSERT_TRUE(tx->set_multicast_ttl(1));
    // Multicast loopback delivers the group's datagrams to receivers on the sending computer,
    // which is where rx is.
    ASSERT_TRUE(tx->set_multicast_loopback(true));
    auto sent = tx->send_to("239.255.77.1", rx->local_port(), bytes_of("hello"));
    ASSERT_TRUE(sent) << sent.error();
    std::vector<std::byte> buf(16);
    auto got = rx->receive(buf);
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->has_value());
}

#ifndef _WIN32
// The C library words these in English whatever the desktop's language; the operator reads them in Italian.
TEST(UdpSocket, ResolverAndSocketErrorsReadInItalian) {
    UdpSocket first = bound_loopback();
    auto taken = UdpSocket::bind("127.0.0.1", first.local_port());
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "indirizzo già in uso");

    // Without a network the resolver cannot say that the name does not exist, only that it cannot ask.
    auto unknown = resolve_udp("no-such-host.invalid", 1);
    ASSERT_FALSE(unknown);
    const std::string head = "indirizzo \"no-such-host.invalid\" non trovato: ";
    // resolve_udp puts the host name before the reason, while resolve_udp_all below returns the
    // reason alone. The fixed head is cut off so that the two can be compared.
    ASSERT_EQ(unknown.error().substr(0, head.size()), head);
    const std::string reason = unknown.error().substr(head.size());
    EXPECT_TRUE(reason == "nome sconosciuto (controlla l'indirizzo)" ||
                reason == "nome non risolto per ora (rete o DNS non raggiungibili)")
        << reason;
    auto all = resolve_udp_all("no-such-host.invalid", 1);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), reason);
}

TEST(ErrorText, CommonCodesInItalianOthersWithTheirNumber) {
    EXPECT_EQ(errno_text(ECONNREFUSED), "connessione rifiutata");
    EXPECT_EQ(errno_text(EADDRINUSE), "indirizzo già in uso");
    EXPECT_EQ(errno_text(ENOTTY), "non è una porta seriale");
    // rfind with position 0 can match only at the start, so this checks the beginning of the text
    // and leaves open the system's own wording in the brackets.
    EXPECT_EQ(errno_text(EDOM).rfind("errore di sistema " + std::to_string(EDOM) + " (", 0), 0u);
    EXPECT_EQ(lookup_text(EAI_NONAME), "nome sconosciuto (controlla l'indirizzo)");
    EXPECT_EQ(lookup_text(EAI_FAIL), "il server DNS non risponde");
    // EAI_SYSTEM says that the real cause is in errno, so errno has to be set right before the
    // call.
    errno = ECONNRESET;
    EXPECT_EQ(lookup_text(EAI_SYSTEM), "connessione interrotta dall'altro capo");
    EXPECT_EQ(lookup_text(12345).rfind("errore di risoluzione 12345 (", 0), 0u);
}
#endif
