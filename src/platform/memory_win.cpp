#include "platform/memory.hpp"

namespace kyb_wom::platform {

// Large pages on Windows need a privilege that a user's program does not hold.
void prefer_large_pages(void*, std::size_t) {}

}  // namespace kyb_wom::platform
