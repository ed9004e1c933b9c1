// Parts of the main window drawn by the subsystems that own them; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::header(ui::Row&, double) {}
void KybApp::status_bar(ui::Row&) {}
void KybApp::waterfall_card(float) {}
void KybApp::settings_window() {}
void KybApp::about_window() {}
void KybApp::clock_window(double) {}
void KybApp::adif_window() {}
// The contest panels fill the contest card; the settings window's Audio tab the transmit-audio block.
void KybApp::contest_card(contest::Contest, double) {}
void KybApp::tx_audio_controls() {}

}  // namespace kyb_wom::app
