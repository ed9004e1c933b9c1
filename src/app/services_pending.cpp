// Services that the settings start and whose own parts are not in the program yet; each is filled by the
// part that brings the service.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {}  // namespace kyb_wom::app
