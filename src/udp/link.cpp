#include <algorithm>
#include <mutex>
#include <utility>

#include "udp/udp.hpp"

namespace kyb_wom::udp {

namespace {

std::mutex id_mutex;
std::string current_id = "KYB-WOM";

bool is_loopback(std::uint32_t ip) { return (ip >> 24) == 127; }
bool is_multicast(std::uint32_t ip) {
    const std::uint32_t first = ip >> 24;
    return first >= 224 && first <= 239;
}

constexpr platform::Ipv6Address IPV6_LOOPBACK = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

bool is_loopback(const platform::UdpEndpoint& e) { return e.ip6 ? *e.ip6 == IPV6_LOOPBACK : is_loopback(e.ip); }
bool is_multicast(const platform::UdpEndpoint& e) { return e.ip6 ? (*e.ip6)[0] == 0xff : is_multicast(e.ip); }

}  // namespace

struct UdpLink::Shared {
    mutable std::mutex mutex;
    LinkStats stats;
    std::array<std::byte, RECEIVE_BUFFER> buffer{};
};

std::string client_id() {
    std::lock_guard lock(id_mutex);
    return current_id;
}

void set_client_id(std::string id) {
    std::lock_guard lock(id_mutex);
    current_id = std::move(id);
}

std::string jtalert_id(std::string_view rig_name) { return "WSJT-X - " + std::string(rig_name); }

bool needs_lookup(std::string_view host) {
    return !platform::parse_ipv4_address(host).has_value() && !platform::looks_like_ipv6(host);
}

util::Result<platform::UdpEndpoint> resolve_target(std::string_view host, std::uint16_t port) {
    // Only an IPv6 literal gives an IPv6 target: a name takes its first IPv4 address, since "localhost" may
    // list ::1 first while the listeners wait on IPv4.
    if (platform::looks_like_ipv6(host)) {
        auto literal = platform::ipv6_endpoint(host, port);
        if (!literal) return util::Err{"indirizzo non valido: " + literal.error()};
        return *literal;
    }
    auto found = platform::resolve_udp(host, port);
    if (!found) return util::Err{"indirizzo non valido: " + found.error()};
    return *found;
}

util::Result<UdpLink> UdpLink::open(const UdpConfig& config, std::string_view rig_name) {
    auto target = resolve_target(config.host, config.port);
    if (!target) {
        set_client_id(config.jtalert ? jtalert_id(rig_name) : std::string(rig_name));
        return util::Err{target.error()};
    }
    return open(config, *target, rig_name);
}

util::Result<UdpLink> UdpLink::open(const UdpConfig& config, const platform::UdpEndpoint& target,
                                    std::string_view rig_name) {
    set_client_id(config.jtalert ? jtalert_id(rig_name) : std::string(rig_name));
    // A loopback target is served from loopback only, so no other computer can reach the socket at all.
    const bool loopback = is_loopback(target);
    auto sock =
        platform::UdpSocket::bind(target.ip6 ? (loopback ? "::1" : "::") : (loopback ? "127.0.0.1" : "0.0.0.0"), 0);
    if (!sock) return util::Err{sock.error()};
    if (auto st = sock->set_nonblocking(true); !st) return util::Err{st.error()};
    (void)sock->set_receive_buffer(RECEIVE_QUEUE);  // the system's default stands when it refuses
    UdpLink link;
    link.socket_ = std::move(*sock);
    link.target_ = target;
    link.rig_name_ = std::string(rig_name);
    link.multicast_ = is_multicast(target);
    if (link.multicast_) {
        (void)link.socket_.set_multicast_ttl(1);
        (void)link.socket_.set_multicast_loopback(true);
        // The file written for JTAlert tells it to listen on the loopback interface, where the system's
        // default multicast route does not lead. An IPv6 group goes there only when loopback can carry it,
        // and not when the address names its own interface ("ff02::1%eth0").
        if (config.jtalert && !target.ip6) (void)link.socket_.set_multicast_interface("127.0.0.1");
        if (config.jtalert && target.ip6 && target.scope_id == 0) {
            if (const auto lo = platform::ipv6_multicast_loopback()) (void)link.socket_.set_multicast_interface(*lo);
        }
        link.own_addresses_ = platform::local_ipv4_addresses();
        link.own_addresses6_ = platform::local_ipv6_addresses();
    }
    link.opened_ = std::chrono::steady_clock::now();
    link.shared_ = std::make_unique<Shared>();
    return link;
}

UdpLink::UdpLink(UdpLink&& other) noexcept
    : socket_(std::move(other.socket_)),
      target_(other.target_),
      multicast_(other.multicast_),
      own_addresses_(std::move(other.own_addresses_)),
      own_addresses6_(std::move(other.own_addresses6_)),
      rig_name_(std::move(other.rig_name_)),
      opened_(other.opened_),
      shared_(std::move(other.shared_)) {}

UdpLink& UdpLink::operator=(UdpLink&& other) noexcept {
    if (this != &other) {
        close();
        socket_ = std::move(other.socket_);
        target_ = other.target_;
        multicast_ = other.multicast_;
        own_addresses_ = std::move(other.own_addresses_);
        own_addresses6_ = std::move(other.own_addresses6_);
        rig_name_ = std::move(other.rig_name_);
        opened_ = other.opened_;
        shared_ = std::move(other.shared_);
    }
    return *this;
}

UdpLink::~UdpLink() { close(); }

void UdpLink::close() {
    if (!socket_.valid() || !shared_) return;
    send(header_only_msg(CLOSE, client_id()));
    socket_ = platform::UdpSocket();
}

void UdpLink::send(const Msg& msg) {
    if (!shared_) return;
    auto sent = socket_.send_to(target_, msg.bytes());
    std::lock_guard lock(shared_->mutex);
    if (sent) {
        ++shared_->stats.sent;
        shared_->stats.last_error.reset();
    } else {
        shared_->stats.last_error = sent.error();
    }
}

bool UdpLink::sender_accepted(const platform::UdpEndpoint& from) const {
    if (!multicast_) return target_.ip6 ? from.ip6 == target_.ip6 : !from.ip6 && from.ip == target_.ip;
    // A group has no sender of its own: any program of this machine may steer, nobody else.
    if (from.ip6) {
        return is_loopback(from) ||
               std::find(own_addresses6_.begin(), own_addresses6_.end(), *from.ip6) != own_addresses6_.end();
    }
    return is_loopback(from.ip) ||
           std::find(own_addresses_.begin(), own_addresses_.end(), from.ip) != own_addresses_.end();
}

bool UdpLink::id_accepted(std::string_view id) const {
    return id.empty() || id == rig_name_ || id == "WSJT-X" || id == jtalert_id(rig_name_) || id == client_id();
}

std::string UdpLink::accepted_senders() const { return multicast_ ? "questo computer" : target_.address_text(); }

std::vector<Request> UdpLink::poll(std::chrono::microseconds limit) {
    std::vector<Request> out;
    if (!shared_) return out;
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + limit;
    // The statistics are updated once at the end, so a flood costs one lock per poll, not one per datagram.
    std::uint64_t received = 0;
    std::uint64_t refused = 0;
    std::optional<Peer> last_peer;
    std::optional<platform::UdpEndpoint> refused_from;
    for (std::size_t n = 1;; ++n) {
        // Reading the clock costs about as much as a datagram, so it is read every few of them.
        if (n % 16 == 0 && Clock::now() >= give_up) break;
        auto got = socket_.receive(shared_->buffer);
        if (!got || !got->has_value()) break;
        const platform::UdpReceived& d = **got;
        // A refused sender's datagrams are dropped before any reading, so flooding costs the frame little.
        if (!sender_accepted(d.from)) {
            ++refused;
            refused_from = d.from;
            continue;
        }
        const std::span<const std::byte> bytes(shared_->buffer.data(), d.size);
        auto header = read_header(bytes);
        if (!header) continue;
        ++received;
        last_peer = Peer{header->id, age(), header->type};
        // A datagram cut by the buffer would be read as a shorter, different request.
        if (d.truncated || !id_accepted(header->id)) continue;
        if (auto req = read_request(bytes, *header)) out.push_back(std::move(*req));
    }
    if (received || refused) {
        std::lock_guard lock(shared_->mutex);
        shared_->stats.received += received;
        shared_->stats.refused += refused;
        if (last_peer) shared_->stats.last_peer = std::move(last_peer);
        if (refused_from) shared_->stats.refused_from = refused_from->address_text();
    }
    return out;
}

LinkStats UdpLink::stats() const {
    if (!shared_) return {};
    std::unique_lock lock(shared_->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return {};
    return shared_->stats;
}

std::uint16_t UdpLink::local_port() const { return socket_.local_port(); }

double UdpLink::age() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
}

void UdpLink::heartbeat() {
    const std::string id = client_id();
    send(heartbeat_msg(id, id == jtalert_id(rig_name_)));
}

void UdpLink::status(const StatusInfo& s) { send(status_msg(client_id(), s)); }

void UdpLink::decode(bool is_new, std::uint32_t time_ms, std::int32_t snr, double dt, std::uint32_t df,
                     std::string_view marker, std::string_view text) {
    send(decode_msg(client_id(), is_new, time_ms, snr, dt, df, marker, text));
}

void UdpLink::qso_logged(const QsoLogged& q) { send(qso_logged_msg(client_id(), q)); }

void UdpLink::logged_adif(std::string_view record) { send(logged_adif_msg(client_id(), record)); }

void UdpLink::clear() { send(header_only_msg(CLEAR, client_id())); }

}  // namespace kyb_wom::udp
