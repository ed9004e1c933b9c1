// The clock check and the resynchronisation as the frame runs them: started on worker threads, their results
// taken in without waiting, the program's time base following every result.

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/system_texts.hpp"
#include "app/windows/clock_logic.hpp"

namespace kyb_wom::app {

namespace {
// Seconds since the last result: a failed check from second 1000 is repeated after 1120, a good
// one after 1900.
constexpr double RECHECK_AFTER_FAILURE = 120.0;
constexpr double RECHECK_AFTER_MEASURE = 900.0;
}  // namespace

// Has to run after every change of clock_result, or the time base would keep following the
// previous result. Before the first result the pointer is null.
void KybApp::clock_shift_apply() {
    CLOCK_SHIFT_US = clock_shift_us(clock_result ? &clock_result->second : nullptr, clock_auto, clock_manual);
}

void KybApp::start_clock_check() {
    // A stored receiver means a check is running, so calling this on every frame starts no second
    // one.
    if (clock_rx || screenshot) return;
    auto [tx, rx] = util::channel<util::Result<ntp::Measure>>();
    try {
        // The detached thread owns its sender and a copy of the server list, so it uses nothing of
        // the application object.
        std::thread([tx = std::move(tx), servers = clock_servers]() mutable {
            tx.send(ntp::measure(servers));
        }).detach();
    } catch (const std::system_error& e) {
        // Not marked as running: the failure stands as the result and the schedule tries again.
        clock_result.emplace(system_now(), util::Err{fmt::format("controllo non avviato: {}", e.what())});
        clock_shift_apply();
        return;
    }
    clock_rx = std::move(rx);
}

void KybApp::start_clock_sync() {
    if (clock_sync_rx) return;
    auto [tx, rx] = util::channel<util::Status>();
    try {
        std::thread([tx = std::move(tx), sync = clock_sync]() mutable { tx.send(sync()); }).detach();
    } catch (const std::system_error& e) {
        toast(fmt::format(fmt::runtime(CLOCK_SYNC_FAILED), e.what()), AMBER());
        return;
    }
    // Stored only once the thread exists; after a failed start the next request can try again.
    clock_sync_rx = std::move(rx);
}

void KybApp::clock_step(double) {
    // Results are stamped and aged with system_now(), so both ends of the interval are on the same
    // scale.
    const double raw = system_now();
    if (clock_rx) {
        std::optional<util::Result<ntp::Measure>> got = clock_rx->try_recv();
        // A worker that ended without sending counts as a failure. Otherwise clock_rx would stay
        // set and block every later check.
        if (!got && clock_rx->disconnected()) got = util::Result<ntp::Measure>(util::Err{"controllo interrotto"});
        if (got) {
            clock_rx.reset();
            clock_result.emplace(raw, std::move(*got));
            clock_shift_apply();
            const auto& r = clock_result->second;
            // The warning is shown once and stays silent over later checks until a
            // resynchronisation succeeds.
            if (r.ok() && !clock_warned) {
                if (auto warning = clock_warning(r->offset, clock_auto)) {
                    clock_warned = true;
                    toast(*warning, AMBER());
                }
            }
        }
    }
    if (clock_sync_rx) {
        std::optional<util::Status> got = clock_sync_rx->try_recv();
        if (!got && clock_sync_rx->disconnected()) got = util::Status(util::Err{"sincronizzazione interrotta"});
        if (got) {
            clock_sync_rx.reset();
            if (got->ok()) {
                toast(CLOCK_SYNC_DONE, GREEN());
                clock_warned = false;
                // Measures again straight away, since the stored offset dates from before the
                // clock was set.
                start_clock_check();
            } else {
                toast(fmt::format(fmt::runtime(CLOCK_SYNC_FAILED), got->error()), AMBER());
            }
        }
    }
    if (!clock_result) {
        start_clock_check();
    } else {
        const double since = raw - clock_result->first;
        if (since > (clock_result->second.ok() ? RECHECK_AFTER_MEASURE : RECHECK_AFTER_FAILURE)) start_clock_check();
    }
}

}  // namespace kyb_wom::app
