#pragma once
// Requests from outside to end the program (SIGTERM, SIGINT, SIGHUP; on Windows console close, log-off and
// shut-down): the first one is only noted, so that the program closes its window and runs its normal exit;
// a second one while that exit runs ends the process at once.

namespace kyb_wom::platform {

// Installs the handlers once; later calls do nothing.
void install_termination_handler();
// Whether a termination request has arrived.
bool termination_requested();
// The normal exit has begun: a further request ends the process at once (exit code 1).
void exit_under_way();
// The normal exit is over (a Windows console-close handler waiting for it may return).
void exit_done();

// For tests: forgets an earlier request.
void reset_termination_for_tests();

}  // namespace kyb_wom::platform
