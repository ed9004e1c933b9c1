#pragma once
// The few TCP socket calls the server needs, over POSIX sockets (tcp_posix.cpp) or Winsock (tcp_win.cpp).
// Every socket is non-blocking; waits are explicit, with a time limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::remote::tcp {

using Handle = std::intptr_t;
inline constexpr Handle NONE = -1;

// A listener on 0.0.0.0:port, non-blocking; its port read back. The system's error text on failure.
util::Result<Handle> listen_any(std::uint16_t port);
util::Result<std::uint16_t> local_port(Handle listener);

struct Accepted {
    Handle handle = NONE;
    std::string peer;  // the client's address, for the PIN lock
};
// A connection, when one arrives within `ms` milliseconds.
std::optional<Accepted> accept_wait(Handle listener, int ms);

enum class Got { Data, End, Timeout, Error };
// Waits at most `ms` for bytes; `size` tells how many arrived when the answer is Data.
Got receive(Handle connection, char* buffer, std::size_t capacity, int ms, std::size_t& size);
// Writes all of `data` before `ms` milliseconds have passed; false when it could not.
bool send_all(Handle connection, std::string_view data, int ms);
// Ends our side of the connection for writing (the peer reads the end of the answer).
void end_writing(Handle connection);
// Wakes every wait on the connection; the owner still closes it.
void shut(Handle connection);
void close(Handle handle);

}  // namespace kyb_wom::remote::tcp
