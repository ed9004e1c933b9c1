/*
 * Ends another process, giving it the chance to close by itself first; the waits alone can add up
 * to 18 s.
 */
#include "jtalert/handover.hpp"

#include <chrono>

#include "platform/process_list.hpp"

namespace kyb_wom::jtalert {

void close_process(std::uint32_t pid) {
    using std::chrono::seconds;
    for (int i = 0; i < 3; ++i) {
        platform::ask_to_close(pid);
        if (platform::wait_process_end(pid, seconds(5))) return;
    }
    platform::terminate_process(pid);
    platform::wait_process_end(pid, seconds(3));
}

}  // namespace kyb_wom::jtalert
