#pragma once
// The web remote: the page and state a browser on the local network reaches, and this PC's address there.

#include <optional>
#include <string>

namespace kyb_wom::remote {

// This PC's address on the local network as text (dotted decimal for IPv4), or none when it has no network
// or only the loopback.
std::optional<std::string> local_ip();

}  // namespace kyb_wom::remote
