/*
 * Checks the prefix alone; text shorter than it compares unequal.
 */
#include "platform/protect.hpp"

namespace kyb_wom::platform {

bool is_protected(std::string_view text) { return text.substr(0, PROTECTED_PREFIX.size()) == PROTECTED_PREFIX; }

}  // namespace kyb_wom::platform
