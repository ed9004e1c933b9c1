#pragma once
// Stand-ins for the types of services that are not built yet. Each keeps the field of the application state
// in place with the data it already has a use for; the service's own type replaces it when the service lands.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "contest/contest.hpp"

namespace kyb_wom::app::pending {

// Becomes cat::CatStatus.
struct CatStatus {
    std::optional<std::uint64_t> dial_hz;
    std::string rig_mode;
    std::string message;
    std::string rig_label;
    bool connected = false;
    bool transmitting = false;
    bool error = false;
};

// Worker and device handles; each becomes the service's own handle type.
struct Cat {};             // cat::Cat
struct SerialPtt {};       // cat::SerialPtt
struct RigModel {};        // cat::RigModel
struct Companion {};       // jtalert::Companion
struct Measure {};         // ntp::Measure

}  // namespace kyb_wom::app::pending
