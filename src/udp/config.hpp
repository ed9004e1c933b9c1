#pragma once
// Settings of the WSJT-X-format UDP link.

#include <cstdint>
#include <string>

namespace kyb_wom::udp {

struct UdpConfig {
    std::string host = "127.0.0.1";  // udp_host
    std::uint16_t port = 2237;       // udp_port
    bool enabled = true;             // udp_enabled
    bool accept = true;              // udp_accept: requests from companion programs are carried out
    bool jtalert = true;             // udp_jtalert

    bool operator==(const UdpConfig&) const = default;
};

}  // namespace kyb_wom::udp
