// The PSK Reporter worker: takes spots off the command queue, drops repeats, and sends what it gathered about
// every five minutes (plus a per-process jitter, so that stations do not all send at once).

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <span>
#include <thread>

#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/udp_socket.hpp"
#include "pskreporter/pskreporter.hpp"

namespace kyb_wom::pskreporter {

namespace {

// Measured between the spots' own times, not by the worker's clock.
constexpr double REPEAT_WINDOW = 1800.0;
constexpr double FIRST_SEND_AT_MOST = 60.0;
constexpr std::uint32_t JITTER_SPAN = 30;
constexpr std::uint64_t TEMPLATE_DATAGRAMS = 3;
constexpr double TEMPLATE_REFRESH = 3600.0;
constexpr std::size_t DATAGRAM_BUDGET = 1400;
constexpr auto PASS_WAIT = std::chrono::milliseconds(500);

// A clock at or before 1970 gives 0. The step through 64 bits makes a time too large for 32 bits
// wrap, where a direct conversion from double would be undefined.
std::uint32_t unix_seconds() {
    const double t = platform::system_time();
    return t <= 0.0 ? 0u : static_cast<std::uint32_t>(static_cast<std::uint64_t>(t));
}

// Swaps the two halves: 0x00001234 becomes 0x12340000. The changing low bits of the process id
// thus meet the slow-moving high bits of the time.
std::uint32_t rotl16(std::uint32_t v) { return (v << 16) | (v >> 16); }

// Spots of the queue's front that fit one datagram of about 1400 bytes; at least one.
std::size_t batch_size(const std::vector<Spot>& queue, std::size_t empty_datagram) {
    // The 4 is the header of the sender set. Padding cannot push a batch over the budget, because
    // 1400 is itself a multiple of four.
    std::size_t sum = empty_datagram + 4;
    std::size_t n = 0;
    for (const Spot& s : queue) {
        // The 13 fixed bytes are three text lengths, frequency (4), signal report (1), information
        // source (1) and time (4). A spot with texts of 5, 4 and 3 bytes takes 25.
        sum += 13 + s.call.size() + s.grid.size() + s.mode.size();
        if (sum > DATAGRAM_BUDGET) break;
        ++n;
    }
    // A result of 0 would leave the loop in `flush` without progress.
    return std::max<std::size_t>(n, 1);
}

}  // namespace

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Defined here so that the header needs no socket type; the shared_ptr in `Worker` accepts the
// incomplete type.
struct Worker::Net {
    std::optional<platform::UdpSocket> socket;
};

Worker::Worker(Station station, std::shared_ptr<SharedStatus> shared, Endpoint collector, double interval,
               SteadyClock steady)
    : station_(std::move(station)),
      shared_(std::move(shared)),
      collector_(std::move(collector)),
      interval_(interval),
      steady_(std::move(steady)),
      net_(std::make_shared<Net>()) {
    domain_id_ = rotl16(platform::own_process_id()) ^ unix_seconds();
    jitter_ = domain_id_ % JITTER_SPAN;
    const double now = steady_();
    // With an interval of 300 the first send falls due 60 to 89 seconds after the start, since the
    // jitter is 0 to 29.
    next_due_ = now + std::min(interval_, FIRST_SEND_AT_MOST) + jitter_;
    template_timer_ = now;
    // Without a socket the worker runs on; every send then finds the collector unreachable.
    if (auto sock = platform::UdpSocket::open()) net_->socket = std::move(*sock);
}

void Worker::pass(std::optional<Cmd> cmd, bool closed) {
    bool send_now = closed;
    if (cmd) {
        if (auto* spot = std::get_if<Spot>(&*cmd)) {
            take_spot(std::move(*spot));
        } else if (auto* station = std::get_if<Station>(&*cmd)) {
            station_ = std::move(*station);
        } else {
            send_now = true;
        }
    }
    {
        // Published before any flush, so the count is current even when `flush` returns early
        // because the collector is unreachable.
        std::lock_guard lock(shared_->mutex);
        shared_->status.pending = queue_.size();
    }
    // After a quiet spell the due instant stays in the past, so the next spot to arrive goes out at once.
    const bool due = send_now || steady_() >= next_due_;
    // Without a station call the spots stay queued, even on Stop, until a Station command supplies
    // one.
    if (due && !queue_.empty() && !station_.call.empty()) flush();
}

void Worker::take_spot(Spot spot) {
    // Whole MHz stand in for the band: 14,074,000 and 14,080,000 Hz both give 14, so the second is
    // a repeat, while 7,074,000 Hz counts separately.
    auto key = std::make_pair(spot.call, spot.freq_hz / 1'000'000u);
    if (auto it = recent_.find(key); it != recent_.end()) {
        // A spot older than the recorded one counts as 0 seconds later and is dropped; the
        // unsigned subtraction would otherwise wrap to a huge gap.
        const double since = spot.time >= it->second ? static_cast<double>(spot.time - it->second) : 0.0;
        if (since < REPEAT_WINDOW) return;
    }
    if (spot.call.empty()) return;
    // Only accepted spots set the time, so repeats do not extend the window: after one at 0, a
    // spot at 900 is dropped and one at 1800 is taken.
    recent_[std::move(key)] = spot.time;
    queue_.push_back(std::move(spot));
}

void Worker::flush() {
    // Set before anything can fail, so a failed attempt also waits a full interval instead of
    // being retried on the next pass.
    next_due_ = steady_() + interval_ + jitter_;
    std::optional<platform::UdpEndpoint> to;
    if (net_->socket) {
        if (auto found = platform::resolve_udp(collector_.host, collector_.port)) to = *found;
    }
    // The queue is left untouched for the next attempt. Past this point the socket exists, because
    // `to` is only set when it does.
    if (!to) {
        std::lock_guard lock(shared_->mutex);
        shared_->status.error = fmt::format("{} non raggiungibile (rete?)", collector_.host);
        return;
    }
    std::uint64_t sent = 0;
    std::optional<std::string> failure;
    while (!queue_.empty()) {
        const bool templates = template_count_ < TEMPLATE_DATAGRAMS || steady_() - template_timer_ > TEMPLATE_REFRESH;
        // Measured with the same `templates` flag as the real datagram; the three numbers have
        // fixed width, so zeros give the same size.
        const std::size_t empty = packet(station_, {}, templates, 0, 0, 0).size();
        const std::size_t n = std::min(batch_size(queue_, empty), queue_.size());
        std::vector<Spot> batch(std::make_move_iterator(queue_.begin()),
                                std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
        // The batch leaves the queue before it is sent, so a failed batch is not sent again; the
        // spots behind it stay queued.
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        const auto bytes = packet(station_, batch, templates, sequence_, domain_id_, unix_seconds());
        ++sequence_;
        auto result = net_->socket->send_to(*to, std::as_bytes(std::span(bytes)));
        if (!result) {
            failure = result.error();
            break;
        }
        sent += n;
        // The first three datagrams carry templates and bring the count to 3 without touching the
        // timer. The next templates go out more than an hour after the worker was built; the count
        // then reaches 4, and from there each such datagram restarts the hour.
        if (templates && ++template_count_ > TEMPLATE_DATAGRAMS) template_timer_ = steady_();
    }
    std::lock_guard lock(shared_->mutex);
    shared_->status.sent += sent;
    shared_->status.pending = queue_.size();
    shared_->status.last_send = platform::system_time();
    // Empty when every batch went out, which also clears an older error.
    shared_->status.error = std::move(failure);
}

void worker(Station station, util::Receiver<Cmd> commands, std::shared_ptr<SharedStatus> shared, Endpoint collector,
            double interval) {
    Worker w(std::move(station), std::move(shared), std::move(collector), interval);
    for (;;) {
        std::optional<Cmd> cmd = commands.recv_for(PASS_WAIT);
        // Disconnection is asked about only when no command came back, so a received command gets
        // its own pass before the closing one.
        const bool closed = !cmd && commands.disconnected();
        w.pass(std::move(cmd), closed);
        if (closed) return;
    }
}

Reporter& Reporter::operator=(Reporter&& other) noexcept {
    if (this != &other) {
        // The worker this handle held so far must be told to stop before its sender is replaced.
        release();
        tx_ = std::move(other.tx_);
        shared_ = std::move(other.shared_);
    }
    return *this;
}

Reporter::~Reporter() { release(); }

// Stop asks for a prompt send; giving up the sender then lets the worker see the disconnection and
// end. A handle without a sender does nothing.
void Reporter::release() {
    if (!tx_) return;
    tx_.send(Stop{});
    tx_.reset();
}

util::Result<Reporter> Reporter::start(Station station) { return start(std::move(station), Endpoint{}, SEND_INTERVAL); }

util::Result<Reporter> Reporter::start(Station station, Endpoint collector, double interval) {
    auto [tx, rx] = util::channel<Cmd>();
    auto shared = std::make_shared<SharedStatus>();
    try {
        // The detached thread owns its arguments and shares the status by shared_ptr, so it can
        // outlive the handle.
        std::thread(worker, std::move(station), std::move(rx), shared, std::move(collector), interval).detach();
    } catch (const std::system_error& e) {
        return util::Err{fmt::format("PSK Reporter non avviato: impossibile creare il thread ({})", e.what())};
    }
    return Reporter(std::move(tx), std::move(shared));
}

void Reporter::send(Cmd cmd) const {
    if (tx_) tx_.send(std::move(cmd));
}

Status Reporter::snapshot() const {
    // A moved-from handle has no shared status and reports the defaults.
    if (!shared_) return Status{};
    std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

}  // namespace kyb_wom::pskreporter
