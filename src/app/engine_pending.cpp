// Steps of the frame whose engine work comes with the subsystems that own it; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

void KybApp::period_work(std::uint64_t) {}
bool KybApp::plan_tx() { return false; }
void KybApp::late_tx_start(double) {}
void KybApp::hound_tx_floor() {}
void KybApp::radio_step(double) {}
void KybApp::lookups_and_watch(double) {}
void KybApp::clock_step(double) {}
void KybApp::tx_watchdog(double) {}
void KybApp::remote_tick(double) {}
void KybApp::psk_step(double) {}
void KybApp::decoder_results(double) {}
void KybApp::decode_passes(double) {}
void KybApp::tx_audio(double) {}
void KybApp::settings_autosave(double) {}
void KybApp::tx_history_step(double) {}
void KybApp::pump_audio(double) {}
void KybApp::waterfall_picture() {}
void KybApp::expire_tags(double) {}
void KybApp::udp_step(double) {}
void KybApp::cloud_events() {}
void KybApp::answer_pending_click() {}
void KybApp::on_exit() {}
void KybApp::raw_input_hook() {}

}  // namespace kyb_wom::app
