// This PC's address on the local network: the system is asked which interface it would send from, by
// connecting a UDP socket (which sends nothing) first towards a private network, then towards the internet.

#include <array>
#include <optional>
#include <string>

#include "remote/local_ip_os.hpp"
#include "remote/remote.hpp"

namespace kyb_wom::remote {

namespace {

struct Probe {
    const char* address;
    unsigned short port;
};
// A private-network address on the discard port, then a public address on the web port.
constexpr std::array<Probe, 2> PROBES = {{{"10.255.255.255", 9}, {"8.8.8.8", 80}}};

// The unspecified addresses and the loopback, which no other machine can reach.
bool unusable(const std::string& address) {
    return address == "0.0.0.0" || address == "::" || address == "::1" || address.starts_with("127.");
}

}  // namespace

std::optional<std::string> local_ip() {
    for (const Probe& p : PROBES) {
        auto found = os::route_source(p.address, p.port);
        if (!found.connected) continue;
        if (!found.address || unusable(*found.address)) return std::nullopt;
        return found.address;
    }
    return std::nullopt;
}

}  // namespace kyb_wom::remote
