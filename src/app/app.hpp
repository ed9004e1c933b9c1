#pragma once
// The application: its state and frame loop, the time base, the palette and the formatters.

#include <string_view>

#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/palette.hpp"
#include "util/version.hpp"

namespace kyb_wom::app {

using util::VERSION;

}  // namespace kyb_wom::app
