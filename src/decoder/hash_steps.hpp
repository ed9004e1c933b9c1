#pragma once
// The candidate messages of a hashed-call resolution, in the order they are tried.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kyb_wom::decoder {

// Texts with known calls in place of the first (and, for two hashed calls, the second) "<...>" that the
// encoder accepts, without repeats.
std::vector<std::string> hash_candidates(std::string_view text, int mode, std::span<const std::string> calls);

}  // namespace kyb_wom::decoder
