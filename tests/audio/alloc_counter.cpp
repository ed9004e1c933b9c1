/*
 * Replaces the global operator new and delete with versions over malloc and free that count while
 * a CountAllocations object lives. Switch and counts belong to the thread, so a second object on
 * it would reset the first one's counts.
 */
#include "alloc_counter.hpp"

#include <cstdlib>
#include <new>

namespace kyb_wom::testing {

namespace {
thread_local bool counting = false;
thread_local AllocCounts seen;
}  // namespace

CountAllocations::CountAllocations() {
    seen = {};
    counting = true;
}
CountAllocations::~CountAllocations() { counting = false; }
AllocCounts CountAllocations::counts() const { return seen; }

}  // namespace kyb_wom::testing

using kyb_wom::testing::counting;
using kyb_wom::testing::seen;

void* operator new(std::size_t size) {
    if (counting) ++seen.allocs;
    // malloc(0) may return null, which would pass for a failure here.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
    if (p != nullptr && counting) ++seen.frees;
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
