#pragma once
// State that outlives one worker.

#include <atomic>

namespace kyb_wom::cat {

// Set by a worker that stopped while the radio may still be keyed and could not unkey it; the next worker
// takes it over and unkeys the radio at its first connection.
std::atomic<bool>& keyed_carry();

}  // namespace kyb_wom::cat
