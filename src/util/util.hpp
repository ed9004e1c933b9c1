#pragma once
// Shared helpers of every module: results, channels, UTF-8 text, safe numeric conversion,
// and the message text helpers of the sequencer.

#include "util/channel.hpp"
#include "util/messages.hpp"
#include "util/numeric.hpp"
#include "util/result.hpp"
#include "util/utc_time.hpp"
#include "util/utf8.hpp"
