#pragma once
// Stand-ins for the types of services that are not built yet. Each keeps the field of the application state
// in place with the data it already has a use for; the service's own type replaces it when the service lands.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "contest/contest.hpp"

namespace kyb_wom::app::pending {

// Becomes pskreporter::Status.
struct PskStatus {
    std::optional<std::string> error;  // the last failure; none after a fully successful send
    std::uint64_t sent = 0;            // spots handed to the network since the worker started
    std::uint64_t pending = 0;         // spots waiting for the next send
};

// Worker and device handles; each becomes the service's own handle type.
struct Reporter {};        // pskreporter::Reporter
struct Remote {};          // remote::Remote
struct UdpLink {};         // udp::UdpLink
struct Companion {};       // jtalert::Companion
struct CloudEvent {};      // cloudlog::CloudEvent
struct StationProfile {};  // cloudlog::StationProfile
struct Measure {};         // ntp::Measure

// Becomes cloudlog::Worked: 0 not worked, 1 on another band, 2 on the band asked for.
using Worked = std::uint8_t;

}  // namespace kyb_wom::app::pending
