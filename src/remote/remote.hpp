#pragma once
// The web remote: a small HTTP/1.1 server for a phone or tablet on the home network. It serves the stored
// page, the station's state as a JSON text that the GUI thread publishes, and text commands that it queues
// for the GUI thread. The server never touches the application state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "util/channel.hpp"
#include "util/result.hpp"

namespace kyb_wom::remote {

// ---- commands ----

struct TxOn {};
struct TxOff {};
struct Halt {};
struct Cq {};
struct Sel {
    unsigned index = 0;  // 0..5
};
struct Tune {};
struct Reply {
    std::int64_t period = 0;
    float hz = 0.0f;
    std::string message;
};
struct LogOpen {};
// The page names the entry it shows, so that a save or cancel never lands on another entry.
struct LogSave {
    std::optional<std::string> id;
    std::vector<std::pair<std::string, std::string>> fields;  // (key, value), in the order received
};
struct LogCancel {
    std::optional<std::string> id;
};
struct RxGain {
    float db = 0.0f;  // -30..30
};
struct TxLevel {
    float db = 0.0f;  // -40..0
};

using RemoteCmd = std::variant<TxOn, TxOff, Halt, Cq, Sel, Tune, Reply, LogOpen, LogSave, LogCancel, RxGain, TxLevel>;

// The command a POSTed body holds, or none.
std::optional<RemoteCmd> parse_cmd(std::string_view body);

// ---- the server ----

// Limits that keep one phone (or anything else on the network) from tying up the server. When all
// MAX_CONNECTIONS are open, the oldest connection still sending its request from the address with the most
// open ones is closed to make room.
inline constexpr std::size_t MAX_CONNECTIONS = 16;
inline constexpr std::size_t MAX_PER_ADDRESS = 4;
inline constexpr std::size_t MAX_LINE = 8192;
inline constexpr std::size_t MAX_HEADERS = 64;
inline constexpr std::size_t MAX_BODY = 4096;
inline constexpr double REQUEST_DEADLINE = 5.0;  // s from accept until the whole request has arrived
inline constexpr double CONNECTION_LIFE = 10.0;  // s from accept to close, writing included
// Wrong PINs from one address before its API requests are refused, and for how long.
inline constexpr int LOCK_AFTER = 5;
inline constexpr double LOCK_SECONDS = 60.0;
// Wrong PINs from all addresses together: at most WRONG_PIN_BURST at once, then one per
// 1 / WRONG_PINS_PER_SECOND s, so that guessing a random 6-digit PIN takes days on average from any number of
// addresses. While none is left, only addresses whose last PIN was right have theirs compared.
inline constexpr double WRONG_PIN_BURST = 20.0;
inline constexpr double WRONG_PINS_PER_SECOND = 1.0;
inline constexpr std::size_t MIN_PIN = 4;

// What start refuses a PIN with.
inline constexpr std::string_view SHORT_PIN = "serve un PIN di almeno 4 caratteri";

class Remote {
public:
    // Listens on every interface at `port` (0: any free port) for requests carrying `pin` (trimmed; at
    // least MIN_PIN characters). The system's error text when the port cannot be had.
    static util::Result<Remote> start(std::uint16_t port, std::string_view pin);

    Remote(Remote&&) noexcept;
    Remote& operator=(Remote&&) noexcept;
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;
    // Stops accepting, closes every open connection and waits for every thread.
    ~Remote();

    // Every command waiting, in arrival order; never waits.
    std::vector<RemoteCmd> poll();
    // Replaces the document that state requests are answered with.
    void set_state(std::string document);
    // The port the server really listens on.
    std::uint16_t port() const { return port_; }
    // platform::system_time() of the last request that carried the right PIN; 0 before the first.
    double last_authorised() const;

    struct Shared;

private:
    Remote() = default;
    void stop();

    std::shared_ptr<Shared> shared_;
    util::Receiver<RemoteCmd> rx_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

// A fresh 6-digit PIN from the system's random source.
std::string random_pin();

// ---- pieces of the protocol ----

// The decoded value of the first parameter `key` of a query, or none.
std::optional<std::string> query_value(std::string_view query, std::string_view key);
// "+" is a space, "%hh" a byte; the bytes read as UTF-8 (invalid sequences become U+FFFD).
std::string url_decode(std::string_view text);
// The text as a quoted JSON string; invalid UTF-8 becomes U+FFFD, so the result is always valid JSON.
std::string json_str(std::string_view text);
// Equal texts, compared in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);
// The head and body of one response.
std::string response(std::string_view status, std::string_view type, std::string_view body);

// One request as the reader takes it off a connection.
struct Request {
    std::string method;
    std::string target;
    std::string body;
    std::optional<std::string> origin;
    std::optional<std::string> host;
};
// How reading a request ended.
enum class ReadEnd { Complete, NeedMore, Refused };
// Reads a request from the bytes received so far: Complete (with the request), NeedMore, or Refused (a line
// too long or not UTF-8, too many headers: the connection is closed without an answer). `at_end` tells
// that the peer closed its side, which completes an empty request line or a header block.
ReadEnd read_request(std::string_view bytes, bool at_end, Request& out);

// This PC's address on the home network, or none.
std::optional<std::string> local_ip();

}  // namespace kyb_wom::remote
