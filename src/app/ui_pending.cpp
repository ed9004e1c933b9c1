// Parts of the main window drawn by the subsystems that own them; each is filled in there.

#include "app/cards/bars_logic.hpp"
#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::clock_window(double) {}
// Tab bodies of the settings window, each filled by the service it edits.
void KybApp::cat_controls() {}
// (network tab, UDP section)
void KybApp::udp_controls() {}
// (network tab, web remote section)
void KybApp::remote_controls() {}
// The clock checks fill in the verdict; until then it is the one before any check.
std::pair<std::string, Color> KybApp::clock_badge() const {
    Shown b = clock_badge_unchecked(clock_manual);
    return {std::move(b.text), b.color};
}

}  // namespace kyb_wom::app
