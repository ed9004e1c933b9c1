// Parts of the main window drawn by the subsystems that own them; each is filled in there.

#include "app/cards/bars_logic.hpp"
#include "app/kyb_app.hpp"

namespace kyb_wom::app {

// Tab bodies of the settings window, each filled by the service it edits.
void KybApp::cat_controls() {}

}  // namespace kyb_wom::app
