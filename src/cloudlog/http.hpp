#pragma once
// One HTTP exchange with the logbook server through libcurl, redirects checked by hand.

#include <cstddef>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace kyb_wom::cloudlog {

struct Answer {
    long status = 0;
    std::string body;
};

inline constexpr std::size_t MAX_BODY = 1 << 20;

// GET when `body` is absent, else a POST of JSON. A failure (no HTTP answer) is an Italian text naming the
// kind of failure and the host, never the URL.
util::Result<Answer> exchange(const std::string& url, const std::optional<std::string>& body);

}  // namespace kyb_wom::cloudlog
