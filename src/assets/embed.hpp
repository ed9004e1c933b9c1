#pragma once
// Files compiled into the program by the build (CMake's kyb_embed): each is a function returning its bytes.

#include <span>
#include <string_view>

namespace kyb_wom::assets {

using Bytes = std::span<const unsigned char>;

// The bytes of an embedded text file as text.
inline std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace kyb_wom::assets
