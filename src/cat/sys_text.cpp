/*
 * Hands error numbers to the platform layer to be worded.
 */
#include "cat/tcp.hpp"
#include "platform/error_text.hpp"

namespace kyb_wom::cat {

std::string system_text(int err) { return platform::errno_text(err); }

}  // namespace kyb_wom::cat
