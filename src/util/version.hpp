#pragma once
// The program's version: the one place it is written.

#include <string_view>

namespace kyb_wom::util {

inline constexpr std::string_view VERSION = "1.0.19";

}  // namespace kyb_wom::util
