#pragma once
// Stand-ins for the types of services that are not built yet. Each keeps the field of the application state
// in place with the data it already has a use for; the service's own type replaces it when the service lands.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "contest/contest.hpp"

namespace kyb_wom::app::pending {

// Worker and device handles; each becomes the service's own handle type.
struct Companion {};       // jtalert::Companion
struct Measure {};         // ntp::Measure

}  // namespace kyb_wom::app::pending
