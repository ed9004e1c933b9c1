// Closing the station: silence the transmission and unkey and release the radio, stop the services, announce
// what companion programs have not heard yet, release the sound devices, and keep the settings. The whole exit
// is bounded, whatever a service does, and a termination request from outside takes the same road.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "platform/termination.hpp"
#include "settings/settings.hpp"

namespace kyb_wom::app {

namespace {
constexpr auto PSK_FLUSH_WAIT = std::chrono::milliseconds(400);
constexpr auto ANNOUNCE_SPACING = std::chrono::milliseconds(300);
constexpr auto EXIT_BOUND = std::chrono::milliseconds(3000);
constexpr const char* LEFT_KEYED =
    "Il PTT non è stato spento: la radio potrebbe essere ancora in trasmissione. Controllala subito.";
}  // namespace

std::chrono::milliseconds exit_bound(std::size_t pending_announcements) {
    return EXIT_BOUND + ANNOUNCE_SPACING * static_cast<long>(pending_announcements);
}

namespace {
// Each limit set has its number; a timer acts only if its limit is still the one in force.
std::atomic<std::uint64_t> exit_bound_number{0};
}  // namespace

void end_process_after(std::chrono::milliseconds limit) {
    const std::uint64_t mine = ++exit_bound_number;
    // Detached on purpose: a normal end of the process stops it; it acts only if the exit hangs.
    std::thread([limit, mine] {
        std::this_thread::sleep_for(limit);
        if (exit_bound_number.load() == mine) std::_Exit(1);
    }).detach();
}

void lift_exit_bound() { ++exit_bound_number; }

void KybApp::close_on_termination_request(shell::Frame& frame) {
    if (platform::termination_requested() && !exit_requested) {
        exit_requested = true;
        frame.close();
    }
}

std::size_t KybApp::pending_announcements() const {
    return udp_log_queue.size() + (udp_log_held && !udp_log_held->udp_log_held_sent ? 1 : 0);
}

void KybApp::silence_tx_audio() {
    // With VOX a message or the tune tone still playing would keep the radio on the air through the waits
    // below; the stream itself is released with the other sound devices.
    tune = false;
    if (!audio_out) return;
    audio_out->set(false, tx_freq, 0.0f);
    audio_out->stop();
}

void KybApp::on_exit() {
    platform::exit_under_way();
    // A QSO waiting for confirmation is a completed QSO: it goes into the log rather than being lost.
    log_at_exit();
    if (bound_exit) bound_exit(exit_bound(pending_announcements()));

    silence_tx_audio();
    // The radio unkeyed and back on its dial, with a bounded wait: the window is already closing.
    bool left_keyed = cat_release(cat::EXIT_WAIT);
    serial_ptt.reset();
    if (!serial_unkey_retry(now_utc())) left_keyed = true;
    remote.reset();
    const bool had_reporter = reporter.has_value();
    reporter.reset();
    if (had_reporter) std::this_thread::sleep_for(PSK_FLUSH_WAIT);

    // QSOs not yet announced over UDP; without a link they are dropped, each still after its pause.
    udp_announce_at_exit([] { std::this_thread::sleep_for(ANNOUNCE_SPACING); });

    audio_out.reset();
    capture.reset();

    if (left_keyed) exit_problems.push_back(LEFT_KEYED);
    if (!screenshot && !save_settings(settings_values())) exit_problems.push_back(settings_save_error);
    tell_exit_problems();
    platform::exit_done();
}

void KybApp::tell_exit_problems() {
    if (exit_problems.empty()) return;
    if (exit_notice) {
        // A box the operator must read is not cut short by the time limit of the exit's own work.
        if (bound_exit) lift_exit_bound();
        std::string text;
        for (const std::string& problem : exit_problems) text += (text.empty() ? "" : "\n\n") + problem;
        exit_notice(text);
        if (bound_exit) bound_exit(exit_bound(0));  // what is left of the exit is bounded again
    }
    if (exit_with) exit_with(1);
}

}  // namespace kyb_wom::app
