/*
 * Rounds the buffer inward to 2 MB boundaries and passes that range to madvise, ignoring the
 * result.
 */
#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.hpp"

namespace kyb_wom::platform {

void prefer_large_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t LARGE = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + LARGE - 1) & ~(LARGE - 1);
    const std::uintptr_t end = (start + bytes) & ~(LARGE - 1);
    // A buffer from 3 to 9 MB gives 4 to 8 MB; one from 1 to 3 MB gives nothing.
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace kyb_wom::platform
