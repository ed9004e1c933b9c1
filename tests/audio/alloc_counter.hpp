#pragma once
// Counts heap allocations and frees made by this thread while a CountAllocations object lives, so that tests
// can show that the audio callbacks' work never touches the heap.

#include <cstddef>

namespace kyb_wom::testing {

struct AllocCounts {
    std::size_t allocs = 0;
    std::size_t frees = 0;
};

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    AllocCounts counts() const;
};

}  // namespace kyb_wom::testing
