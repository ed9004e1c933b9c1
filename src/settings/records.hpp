#pragma once
// The settings records held whole by the application state (radio, contest, UDP link, online logbook):
// rebuilt from the map on reading, appended in file order on writing.

#include <optional>

#include "cat/config.hpp"
#include "cloudlog/config.hpp"
#include "contest/contest.hpp"
#include "settings/keys.hpp"
#include "udp/config.hpp"

namespace kyb_wom::settings {

// Radio settings from defaults, every cat_ key by its rule, the legacy keys where the new ones give nothing.
cat::CatConfig read_cat(const Map& map);
void append_cat(const cat::CatConfig& config, Pairs& out);

// Contest settings from defaults.
contest::Config read_contest_config(const Map& map);
void append_contest_config(const contest::Config& config, Pairs& out);
// The running contest (`contest`); none for any other value.
std::optional<contest::Contest> read_running_contest(const Map& map);
std::string write_running_contest(std::optional<contest::Contest> contest);

// Whether `udp_enabled` is on: forced on for files before version 2.
bool read_udp_enabled(const Map& map);
udp::UdpConfig read_udp(const Map& map);
// `settings_ver` (always "2") followed by the UDP keys.
void append_udp(const udp::UdpConfig& config, Pairs& out);

cloudlog::CloudlogConfig read_cloudlog(const Map& map);
void append_cloudlog(const cloudlog::CloudlogConfig& config, Pairs& out);

// The early check of `main`: both the UDP link and the JTAlert integration count as on.
bool jtalert_path_applies(const Map& map);

}  // namespace kyb_wom::settings
