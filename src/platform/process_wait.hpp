#pragma once
// Waiting for another process of the system (one this program did not start) to end.

#include <cstdint>

namespace kyb_wom::platform {

// Blocks until the process with this id has ended; returns at once when it cannot be opened for waiting
// (no such process, id 0, no right to it).
void wait_for_process_exit(std::uint32_t pid);

}  // namespace kyb_wom::platform
