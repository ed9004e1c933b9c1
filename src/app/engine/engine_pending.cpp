// Steps of the frame whose engine work comes with the subsystems that own it; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::radio_step(double) {}
void KybApp::clock_step(double) {}
// Hand-offs of a committed QSO, filled by the network services: ADIF forwarding, the JTAlert process check and
// the online-logbook upload (which names the entry by its in-memory id).
bool KybApp::jtalert_open(bool) { return false; }
void KybApp::jtalert_check(bool) {}

}  // namespace kyb_wom::app
