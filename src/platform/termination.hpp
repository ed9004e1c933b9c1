#pragma once
// Requests from outside to end the program (SIGTERM, SIGINT, SIGHUP; on Windows console close, log-off and
// shut-down): a request is only noted, so that the program closes its window and runs its normal exit; further
// requests while that exit runs change nothing (the exit has a time limit of its own).

namespace kyb_wom::platform {

// Installs the handlers once; later calls do nothing.
void install_termination_handler();
// Whether a termination request has arrived.
bool termination_requested();
// The normal exit has begun.
void exit_under_way();
// The normal exit is over (a Windows console-close handler waiting for it may return).
void exit_done();

// For tests: forgets an earlier request.
void reset_termination_for_tests();

}  // namespace kyb_wom::platform
