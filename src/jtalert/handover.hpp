#pragma once
// What both systems' hand-over shares.

#include <cstdint>

namespace kyb_wom::jtalert {

// Asks the process to close up to three times, 5 s each, then ends it and waits up to 3 s more.
void close_process(std::uint32_t pid);

}  // namespace kyb_wom::jtalert
