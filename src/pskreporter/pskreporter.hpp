#pragma once
// Reception reports to the PSK Reporter network: the application hands each spot to a worker thread, which
// drops repeats, gathers the spots and sends them in batches as IPFIX datagrams over UDP.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/channel.hpp"
#include "util/result.hpp"

namespace kyb_wom::pskreporter {

inline constexpr const char* SOFTWARE = "KYB-WOM 1.0.19";
inline constexpr const char* COLLECTOR_HOST = "report.pskreporter.info";
inline constexpr std::uint16_t COLLECTOR_PORT = 4739;
inline constexpr double SEND_INTERVAL = 300.0;

// The receiving station; the order of the fields is their order on the wire.
struct Station {
    std::string call;
    std::string grid;
    std::string software = SOFTWARE;
    std::string antenna;
    bool operator==(const Station&) const = default;
};

// One reception report.
struct Spot {
    std::string call;  // the sender's call
    std::string grid;  // the sender's locator, may be empty
    std::string mode;  // "FT8", "FT4" or "FT2"
    std::uint32_t freq_hz = 0;
    std::int32_t snr = 0;
    std::uint32_t time = 0;  // Unix seconds of the start of the period the signal was received in
    bool operator==(const Spot&) const = default;
};

// Send what is queued now.
struct Stop {};
// A command to the worker: a spot, a new station description, or Stop.
using Cmd = std::variant<Spot, Station, Stop>;

struct Status {
    std::optional<std::string> error;  // the last failure; none after a fully successful send
    std::uint64_t sent = 0;            // spots handed to the network since the worker started
    std::uint64_t pending = 0;         // spots waiting in the worker's queue
    std::optional<double> last_send;   // system time (seconds since 1970) of the last flush
};

// The status shared by the worker (writer) and the GUI thread (reader).
struct SharedStatus {
    mutable std::mutex mutex;
    Status status;
};

struct Endpoint {
    std::string host = COLLECTOR_HOST;
    std::uint16_t port = COLLECTOR_PORT;
};

// Monotonic seconds; replaceable so that tests can step the worker's timers.
using SteadyClock = std::function<double()>;
double steady_seconds();

// The bytes of one datagram. Sets no size limit itself; the worker sizes the batches.
std::vector<std::uint8_t> packet(const Station& station, const std::vector<Spot>& spots, bool templates,
                                 std::uint32_t sequence, std::uint32_t domain_id, std::uint32_t export_time);

// The worker's state and one pass of its loop, apart from the thread so that tests can drive it.
class Worker {
public:
    Worker(Station station, std::shared_ptr<SharedStatus> shared, Endpoint collector, double interval,
           SteadyClock steady = steady_seconds);
    // One pass: the command taken from the queue (none on a time-out), and whether no sending end is left.
    void pass(std::optional<Cmd> cmd, bool closed);

    std::uint32_t domain_id() const { return domain_id_; }
    std::uint32_t jitter() const { return jitter_; }
    std::size_t queued() const { return queue_.size(); }

private:
    void take_spot(Spot spot);
    void flush();

    Station station_;
    std::shared_ptr<SharedStatus> shared_;
    Endpoint collector_;
    double interval_;
    SteadyClock steady_;
    std::vector<Spot> queue_;
    // (sender call as received, whole MHz) -> spot time last accepted for it.
    std::map<std::pair<std::string, std::uint32_t>, std::uint32_t> recent_;
    std::uint64_t template_count_ = 0;
    double template_timer_ = 0.0;
    std::uint32_t sequence_ = 0;
    std::uint32_t domain_id_ = 0;
    std::uint32_t jitter_ = 0;
    double next_due_ = 0.0;
    struct Net;
    std::shared_ptr<Net> net_;
};

// The thread body: passes until no sending end is left, then a last pass that sends what is queued.
void worker(Station station, util::Receiver<Cmd> commands, std::shared_ptr<SharedStatus> shared, Endpoint collector,
            double interval);

// The handle held by the application: dropping it tells the worker to send what it holds and end, without
// waiting for it.
class Reporter {
public:
    // Fails only when the worker thread cannot be created.
    static util::Result<Reporter> start(Station station);
    static util::Result<Reporter> start(Station station, Endpoint collector, double interval);

    Reporter(Reporter&&) noexcept = default;
    Reporter& operator=(Reporter&& other) noexcept;
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;
    ~Reporter();

    // Queues a command; once the worker has ended the command is dropped without a word.
    void send(Cmd cmd) const;
    Status snapshot() const;

private:
    Reporter(util::Sender<Cmd> tx, std::shared_ptr<SharedStatus> shared)
        : tx_(std::move(tx)), shared_(std::move(shared)) {}
    void release();

    util::Sender<Cmd> tx_;
    std::shared_ptr<SharedStatus> shared_;
};

}  // namespace kyb_wom::pskreporter
