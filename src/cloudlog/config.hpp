#pragma once
// Settings of the online logbook (Cloudlog or Wavelog).

#include <string>

namespace kyb_wom::cloudlog {

struct CloudlogConfig {
    std::string url;               // cloudlog_url: base address as typed
    std::string key;               // cloudlog_key: API key, a credential
    std::string station_id = "1";  // cloudlog_station: station profile id
    std::string station_call;      // cloudlog_station_call
    bool enabled = false;          // cloudlog_enabled
    bool auto_upload = true;       // cloudlog_auto: upload every new QSO at once

    bool operator==(const CloudlogConfig&) const = default;
};

}  // namespace kyb_wom::cloudlog
