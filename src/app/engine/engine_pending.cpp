// Steps of the frame whose engine work comes with the subsystems that own it; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::radio_step(double) {}
// The exit's radio commands, filled by radio control.
void KybApp::cat_exit_commands() {}

}  // namespace kyb_wom::app
