#pragma once
// Short secrets kept so that only the same user on the same machine can read them back. The protected form is
// one line of text beginning with PROTECTED_PREFIX, which tells it from a plain value.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kyb_wom::platform {

inline constexpr std::string_view PROTECTED_PREFIX = "kyb-protected:";

// True when `text` is in protected form.
bool is_protected(std::string_view text);
// The protected one-line form of `plain`, or the reason it could not be made.
util::Result<std::string> protect(std::string_view plain);
// The plain value of a protected form; an error when it is not ours or cannot be opened by this user.
util::Result<std::string> unprotect(std::string_view text);

}  // namespace kyb_wom::platform
