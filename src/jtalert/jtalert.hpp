#pragma once
// The JTAlert integration. So far: the companion stub, which only outlives the process it watches.

#include <cstdint>

namespace kyb_wom::jtalert {

// Waits, without a window, until the process with this id has ended; returns at once when it cannot be
// opened for waiting.
void run_stub(std::uint32_t pid);

}  // namespace kyb_wom::jtalert
