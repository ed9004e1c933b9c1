#pragma once
// The link to flrig: XML-RPC calls, one HTTP POST each to "/RPC2", the XML written and read here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cat/rig.hpp"

namespace kyb_wom::cat {

inline constexpr auto FLRIG_REQUEST_LIMIT = std::chrono::seconds(3);
// Largest answer body taken.
inline constexpr std::size_t FLRIG_MAX_BODY = 1024 * 1024;

// One XML-RPC parameter: written as "<i4>", "<double>" or "<string>".
using Xv = std::variant<std::int64_t, double, std::string>;

// The blocking HTTP client of the link: one agent keeps its connection between requests.
class HttpAgent {
public:
    HttpAgent();
    ~HttpAgent();
    HttpAgent(const HttpAgent&) = delete;
    HttpAgent& operator=(const HttpAgent&) = delete;

    // POSTs `body` as "text/xml"; the answer body, or an Italian error text. The whole request, connection
    // included, takes at most `limit`, and a stop ends it within one slice of `waiter`.
    util::Result<std::string> post(const std::string& url, const std::string& body, Clock::duration limit,
                                   Waiter& waiter);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class FlrigLink : public Rig {
public:
    FlrigLink(std::string url, Waiter& waiter) : url_(std::move(url)), waiter_(waiter) {}

    // Asks flrig for its transceiver (a failure is no link) and for the radio's modes.
    static util::Result<Opened> open(std::string_view host, std::uint16_t port, Waiter& waiter);

    util::Result<std::optional<std::uint64_t>> get_freq() override;
    util::Result<std::string> get_mode() override;
    util::Result<std::int32_t> command(const CatCmd& cmd) override;
    util::Status close() override;

    // One call; the leaf values of the answer, or a failure (a fault answer among them).
    util::Result<std::vector<std::string>> call(std::string_view method, const std::vector<Xv>& params = {});
    // One call as a command: 0 done, 1 refused by a fault answer; other failures stay failures.
    util::Result<std::int32_t> done(std::string_view method, const std::vector<Xv>& params);

    const std::vector<std::string>& modes() const { return modes_; }
    const std::string& xcvr() const { return xcvr_; }

private:
    struct Answer {
        bool fault = false;
        std::vector<std::string> values;
    };
    util::Result<Answer> post(std::string_view method, const std::vector<Xv>& params);
    util::Result<std::int32_t> split_on(std::uint64_t tx_hz);

    std::string url_;
    Waiter& waiter_;
    HttpAgent agent_;
    std::vector<std::string> modes_;
    std::string xcvr_;
};

// The request body of a call, on one line.
std::string xmlrpc_call(std::string_view method, const std::vector<Xv>& params);
// "&", "<" and ">" as entities; quotes stay.
std::string xml_escape(std::string_view text);
// The leaf values of an answer body, in document order; arrays and structs give their members only.
std::vector<std::string> xmlrpc_values(std::string_view body);
// A double in the shortest form that reads back the same, without exponent ("14074000", "0.5").
std::string xml_double(double value);

}  // namespace kyb_wom::cat
