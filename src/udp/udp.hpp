#pragma once
// The WSJT-X-format UDP link: one non-blocking socket polled by the frame loop, sending the station's
// messages to the configured address and reading the requests that companion programs send back.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/udp_socket.hpp"
#include "udp/config.hpp"
#include "udp/message.hpp"
#include "util/result.hpp"

namespace kyb_wom::udp {

// The sender of the last message received.
struct Peer {
    std::string id;
    double at = 0.0;  // seconds since the link opened
    std::uint32_t type = 0;
};

struct LinkStats {
    std::optional<std::string> last_error;  // of the last failed send; cleared by the next good one
    std::optional<Peer> last_peer;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;  // every datagram of an accepted address with the magic and a readable id
    // Requests are obeyed only from the target's address; the last sender refused for its address. Its
    // datagrams are dropped unread, so `received` and `last_peer` never count them.
    std::optional<std::string> refused_from;
    std::uint64_t refused = 0;
};

// A poll reads until the socket is empty or this time has passed; the rest wait for the next frame, so a
// flood cannot stall the frame.
inline constexpr std::chrono::microseconds POLL_TIME_LIMIT{10000};
inline constexpr std::size_t RECEIVE_BUFFER = 4096;
// The socket's receive queue asked for: a frame's worth of a flood from a refused sender must fit in it
// beside the peer's requests, which the system's default queue (about 200 kB) does not hold.
inline constexpr int RECEIVE_QUEUE = 4 * 1024 * 1024;

// The current client id ("KYB-WOM" until the first link opens) and the JTAlert id of a rig name.
std::string client_id();
void set_client_id(std::string id);
std::string jtalert_id(std::string_view rig_name);

// The target of `host`: an IPv6 literal as it is, else the first IPv4 address; may block while a name is
// looked up.
util::Result<platform::UdpEndpoint> resolve_target(std::string_view host, std::uint16_t port);
// Whether `host` needs a name look-up (it is neither a dotted IPv4 address nor an IPv6 literal).
bool needs_lookup(std::string_view host);

class UdpLink {
public:
    // Opens the link to an already resolved target; the client id is set first, so it stands even when the
    // socket cannot be opened.
    static util::Result<UdpLink> open(const UdpConfig& config, const platform::UdpEndpoint& target,
                                      std::string_view rig_name);
    // The same with the look-up done here.
    static util::Result<UdpLink> open(const UdpConfig& config, std::string_view rig_name);

    UdpLink(UdpLink&& other) noexcept;
    UdpLink& operator=(UdpLink&& other) noexcept;
    ~UdpLink();  // sends Close

    // Sends one message; the outcome goes into the statistics only.
    void send(const Msg& msg);
    // Requests of accepted senders that arrived since the last call, in arrival order. Reads until the socket
    // is empty or `limit` has passed; what is left waits for the next call.
    std::vector<Request> poll(std::chrono::microseconds limit = POLL_TIME_LIMIT);

    LinkStats stats() const;
    std::uint16_t local_port() const;
    double age() const;
    const platform::UdpEndpoint& target() const { return target_; }
    // The addresses whose requests are obeyed, for the operator: "127.0.0.1" or "questo computer".
    std::string accepted_senders() const;

    void heartbeat();
    void status(const StatusInfo& s);
    void decode(bool is_new, std::uint32_t time_ms, std::int32_t snr, double dt, std::uint32_t df,
                std::string_view marker, std::string_view text);
    void qso_logged(const QsoLogged& q);
    void logged_adif(std::string_view record);
    void clear();

private:
    struct Shared;
    UdpLink() = default;
    bool sender_accepted(const platform::UdpEndpoint& from) const;
    bool id_accepted(std::string_view id) const;
    void close();

    platform::UdpSocket socket_;
    platform::UdpEndpoint target_;
    bool multicast_ = false;
    std::vector<std::uint32_t> own_addresses_;  // for a multicast target: this machine's addresses
    std::vector<platform::Ipv6Address> own_addresses6_;
    std::string rig_name_;
    std::chrono::steady_clock::time_point opened_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace kyb_wom::udp
