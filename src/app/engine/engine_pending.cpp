// Steps of the frame whose engine work comes with the subsystems that own it; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::radio_step(double) {}
void KybApp::clock_step(double) {}

}  // namespace kyb_wom::app
