#pragma once
// Changing this process's environment (reading it: env_var in platform/datadir.hpp). Children started
// afterwards inherit the change.

#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::platform {

// Sets the variable to the UTF-8 `value` (an empty value is kept as empty, not removed).
util::Status set_env_var(std::string_view name, std::string_view value);
// Removes the variable; removing one that is not set succeeds.
util::Status unset_env_var(std::string_view name);

}  // namespace kyb_wom::platform
