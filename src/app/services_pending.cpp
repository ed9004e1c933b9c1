// Services that the settings start and whose own parts are not in the program yet; each is filled by the
// part that brings the service.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

// The web remote: stops a running server and starts one when remote_enabled is on (not in screenshot mode).
void KybApp::remote_apply() {}

}  // namespace kyb_wom::app
