// Steps of the frame whose engine work comes with the subsystems that own it; each is filled in there.

#include "app/kyb_app.hpp"

namespace kyb_wom::app {

bool KybApp::plan_tx() { return false; }
void KybApp::radio_step(double) {}
void KybApp::lookups_and_watch(double) {}
void KybApp::clock_step(double) {}
void KybApp::remote_tick(double) {}
void KybApp::psk_step(double) {}
void KybApp::tx_audio(double) {}
void KybApp::udp_step(double) {}
void KybApp::cloud_events() {}
void KybApp::answer_pending_click() {}
void KybApp::on_exit() {}
// The QSO engine fills these.
void KybApp::handle_to_me(const sim::Decode&, bool) {}
std::vector<std::string> KybApp::multi_replan() const { return {}; }
void KybApp::log_qso() {}
void KybApp::commit_log(LogEntry) {}
void KybApp::finish_qso(std::string) {}
void KybApp::save_log() {}
void KybApp::gen_msgs() {}
bool queue_update(std::vector<Hound>&, const sim::Decode&, double) { return false; }
void KybApp::raw_input_hook() {}
// The settings model fills these.
void KybApp::load_settings() {}
std::vector<std::pair<std::string, std::string>> KybApp::settings_values() const { return {}; }

}  // namespace kyb_wom::app
