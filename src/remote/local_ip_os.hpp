#pragma once
// The system half of local_ip.

#include <optional>
#include <string>

namespace kyb_wom::remote::os {

struct RouteSource {
    bool connected = false;              // the system found a route to the address
    std::optional<std::string> address;  // the socket's local address as text, when it could be read
};

// Opens a UDP socket bound to any address, connects it to `address`:`port` (sending nothing) and reads its
// local address; not connected when the socket could not be opened or connected.
RouteSource route_source(const char* address, unsigned short port);

}  // namespace kyb_wom::remote::os
