// Closing the station: unkey and release the radio, stop the services, announce what companion programs
// have not heard yet, release the sound devices, and keep the settings.

#include <chrono>
#include <thread>
#include <vector>

#include "app/kyb_app.hpp"
#include "settings/settings.hpp"

namespace kyb_wom::app {

namespace {
constexpr auto PSK_FLUSH_WAIT = std::chrono::milliseconds(400);
constexpr auto ANNOUNCE_SPACING = std::chrono::milliseconds(300);
}  // namespace

void KybApp::on_exit() {
    // A QSO waiting for confirmation is a completed QSO: it goes into the log rather than being lost.
    log_at_exit();

    // The radio unkeyed and back on its dial, with a bounded wait: the window is already closing.
    cat_release(cat::EXIT_WAIT);
    serial_ptt.reset();
    remote.reset();
    const bool had_reporter = reporter.has_value();
    reporter.reset();
    if (had_reporter) std::this_thread::sleep_for(PSK_FLUSH_WAIT);

    // QSOs not yet announced over UDP; without a link they are dropped, each still after its pause.
    std::vector<LogEntry> pending;
    if (udp_log_held && !udp_log_held->udp_log_held_sent) pending.push_back(std::move(udp_log_held->entry));
    udp_log_held.reset();
    for (LogEntry& e : udp_log_queue) pending.push_back(std::move(e));
    udp_log_queue.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) std::this_thread::sleep_for(ANNOUNCE_SPACING);
    udp.reset();

    audio_out.reset();
    capture.reset();

    if (!screenshot) settings::save(settings_values());
}

}  // namespace kyb_wom::app
