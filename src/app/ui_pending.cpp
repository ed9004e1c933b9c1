// Parts of the main window drawn by the subsystems that own them; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::header(ui::Row&, double) {}
void KybApp::status_bar(ui::Row&) {}
void KybApp::side_panel() {}
void KybApp::waterfall_card(float) {}
void KybApp::settings_window() {}
void KybApp::log_window() {}
void KybApp::about_window() {}
void KybApp::clock_window(double) {}
void KybApp::adif_window() {}

}  // namespace kyb_wom::app
