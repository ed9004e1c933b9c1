// Parts of the main window drawn by the subsystems that own them; each is filled in there.

#include "app/cards/bars_logic.hpp"
#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::about_window() {}
void KybApp::clock_window(double) {}
void KybApp::adif_window() {}
// The contest panels fill the contest card.
void KybApp::contest_card(contest::Contest, double) {}
// Tab bodies of the settings window, each filled by the service it edits.
void KybApp::cat_controls() {}
// (network tab, UDP section)
void KybApp::udp_controls() {}
// (network tab, web remote section)
void KybApp::remote_controls() {}
// (Log tab, log options)
void KybApp::log_controls() {}
// (Log tab, worked-before sources)
void KybApp::worked_controls() {}
// (Contest tab)
void KybApp::contest_controls() {}
// The clock checks fill in the verdict; until then it is the one before any check.
std::pair<std::string, Color> KybApp::clock_badge() const {
    Shown b = clock_badge_unchecked(clock_manual);
    return {std::move(b.text), b.color};
}
// The manual is not part of the program yet.
void KybApp::open_manual() { toast("Impossibile aprire il manuale", RED()); }
// The ADIF export fills in the window's date fields for the range chosen last.
void KybApp::open_adif_export() {
    if (!adif_export) adif_export = AdifExport{};
}

}  // namespace kyb_wom::app
