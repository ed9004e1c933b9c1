#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/termination.hpp"

namespace kyb_wom::platform {

namespace {

// Only lock-free atomics are touched in the handler.
std::atomic<bool> requested{false};
std::atomic<bool> installed{false};

// A second request during the exit (Ctrl-C twice, a session manager's SIGTERM after SIGHUP) changes nothing:
// ending at once would lose the QSO being logged and the last settings, and the exit is bounded anyway.
void on_signal(int) { requested.store(true); }

}  // namespace

void install_termination_handler() {
    if (installed.exchange(true)) return;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

bool termination_requested() { return requested.load(); }
void exit_under_way() {}
void exit_done() {}
void reset_termination_for_tests() { requested.store(false); }

}  // namespace kyb_wom::platform
