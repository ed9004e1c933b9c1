#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/termination.hpp"

namespace kyb_wom::platform {

namespace {

std::atomic<bool> requested{false};
std::atomic<bool> done{false};
std::atomic<bool> installed{false};

// Runs on a thread of its own. Windows ends the process when a close, log-off or shut-down handler returns
// (or after a few seconds), so for those the handler waits for the normal exit to finish.
// A second event during the exit changes nothing: the exit is bounded anyway.
BOOL WINAPI on_console_event(DWORD event) {
    requested.store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return TRUE;
}

}  // namespace

void install_termination_handler() {
    if (installed.exchange(true)) return;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool termination_requested() { return requested.load(); }
void exit_under_way() {}
void exit_done() { done.store(true); }
void reset_termination_for_tests() {
    requested.store(false);
    done.store(false);
}

}  // namespace kyb_wom::platform
