// Finding a running copy of this instance on Linux: a process whose image is our copy and whose command line
// names this instance's rig; its window is left alone.

#include <algorithm>

#include "jtalert/handover.hpp"
#include "jtalert/jtalert.hpp"
#include "platform/datadir.hpp"
#include "platform/process_list.hpp"

namespace kyb_wom::jtalert {

Running handle_running() {
    const std::string rig_arg = "--rig-name=" + rig_name();
    const std::uint32_t self_pid = platform::own_pid();
    for (const platform::ProcessEntry& e : platform::list_processes()) {
        if (e.pid == self_pid || !e.image || !is_our_copy(e.image->string())) continue;
        const auto args = platform::process_args(e.pid);
        const auto has = [&](std::string_view a) { return std::find(args.begin(), args.end(), a) != args.end(); };
        // A companion only waits for its station and is not the station.
        if (has("--jtalert-stub") || !has(rig_arg)) continue;
        auto self = platform::executable_path();
        if (self && same_build(*self, *e.image)) return Running::BroughtToFront;
        close_process(e.pid);
        return Running::Closed;
    }
    return Running::None;
}

}  // namespace kyb_wom::jtalert
