/*
 * Waits for the process with the given id to end.
 */
#include "jtalert/jtalert.hpp"
#include "platform/process_wait.hpp"

namespace kyb_wom::jtalert {

void run_stub(std::uint32_t pid) { platform::wait_for_process_exit(pid); }

}  // namespace kyb_wom::jtalert
