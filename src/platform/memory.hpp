#pragma once
// Hints to the system about how a big buffer is used.

#include <cstddef>

namespace kyb_wom::platform {

// Asks that the whole 2 MB pages inside [data, data + bytes) be backed by large pages: a buffer that is filled
// at once then costs a few page faults instead of one for every 4 KB. Only a hint: where the system offers
// no such thing, or refuses, nothing changes.
void prefer_large_pages(void* data, std::size_t bytes);

}  // namespace kyb_wom::platform
