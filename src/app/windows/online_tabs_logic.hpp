#pragma once
// What the Cloudlog tab and the PSK Reporter section show, as pure functions of the state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloudlog/cloudlog.hpp"
#include "pskreporter/pskreporter.hpp"

namespace kyb_wom::app {

// The closed face of the profile combo.
std::string profile_face(const std::vector<cloudlog::StationProfile>& profiles, const std::string& station_id,
                         const std::string& station_call);
// One entry of the open profile list.
std::string profile_entry(const cloudlog::StationProfile& p);
// The red line when profiles were read and none has the stored id.
std::optional<std::string> unknown_profile_line(const std::vector<cloudlog::StationProfile>& profiles,
                                                const std::string& station_id);
// The amber warning when the profile's call is not the own call (trimmed, upper-cased).
std::optional<std::string> call_warning(const std::string& station_call, const std::string& my_call);
// "{} spot inviati · {} in attesa{}".
std::string psk_counters(const pskreporter::Status& status);
// The collector's public map of the own call.
std::string psk_map_url(std::string_view my_call);

}  // namespace kyb_wom::app
