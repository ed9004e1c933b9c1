#pragma once
// The online-logbook client (Cloudlog or Wavelog): QSO uploads, worked-before look-ups, the key test and the
// station profiles. Each request runs on a thread of its own and reports exactly one CloudEvent.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloudlog/config.hpp"
#include "util/channel.hpp"

namespace kyb_wom::cloudlog {

struct StationProfile {
    std::string id;
    std::string name;
    std::string call;  // upper case
    std::string grid;  // upper case
    bool active = false;
    bool operator==(const StationProfile&) const = default;
};

// What the logbook says about a call: not worked, worked on another band, worked on the band asked for.
using Worked = std::uint8_t;
inline constexpr Worked NOT_WORKED = 0;
inline constexpr Worked OTHER_BAND = 1;
inline constexpr Worked THIS_BAND = 2;
inline constexpr std::uint8_t NO_ANSWER = 255;

struct LookupAnswer {
    std::string call;
    std::string band;  // band key, such as "20m"
    std::optional<std::string> error;
    std::optional<std::uint8_t> method;  // 1 private look-up, 2 public look-up, 3 public logbook check
    std::uint8_t result = NO_ANSWER;     // a Worked value, or NO_ANSWER
};

struct CloudEvent {
    std::optional<std::uint64_t> qso;  // the in-memory id of the log entry an upload was for
    std::string text;                  // Italian message, never carrying the key
    std::optional<std::vector<StationProfile>> profiles;
    std::optional<LookupAnswer> lookup;
    bool ok = false;
};

using EventSender = util::Sender<CloudEvent>;

// The text of a request that was not sent for want of an address or a key.
inline constexpr const char* MISSING_SETTINGS = "Cloudlog: inserisci indirizzo e chiave API nelle Impostazioni";

// Requests: each returns at once and sends one event later. At most four uploads run at a time; the others
// wait in the order they were asked for.
void upload(CloudlogConfig config, std::string record, std::uint64_t entry_id, EventSender events);
void lookup(CloudlogConfig config, std::string slug, std::string call, std::string band, std::string mode,
            std::optional<std::uint8_t> method, EventSender events);
void test(CloudlogConfig config, EventSender events);
void load_profiles(CloudlogConfig config, EventSender events);

// The same requests on the calling thread: what the request threads run.
CloudEvent upload_now(const CloudlogConfig& config, const std::string& record, std::uint64_t entry_id);
LookupAnswer lookup_now(const CloudlogConfig& config, const std::string& slug, const std::string& call,
                        const std::string& band, const std::string& mode, std::optional<std::uint8_t> method);
CloudEvent test_now(const CloudlogConfig& config);
CloudEvent profiles_now(const CloudlogConfig& config);

// The base URL of an address as typed.
std::string base(std::string_view address);
// A text escaped for a JSON string.
std::string json_escape(std::string_view text);
// The text with every form of the key in it (as typed, percent-encoded, JSON-escaped) blotted out.
std::string hide_key(std::string text, std::string_view key);

// How requests reach the server; tests shorten the time limit and trust their own certificate.
struct AgentOptions {
    std::chrono::milliseconds time_limit{15000};
    std::string ca_file;  // empty: the system's trusted certificates
};
void set_agent_options(AgentOptions options);
AgentOptions agent_options();

}  // namespace kyb_wom::cloudlog
