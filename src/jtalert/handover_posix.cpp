// Finding a running copy of this instance on Linux: a process whose image is our copy and whose command line
// names this instance's rig; its window is left alone, and the instance lock it holds tells the operator.

#include <algorithm>
#include <system_error>

#include "instance/instance.hpp"
#include "jtalert/handover.hpp"
#include "jtalert/jtalert.hpp"
#include "platform/datadir.hpp"
#include "platform/process_list.hpp"

namespace kyb_wom::jtalert {

Running handle_running() {
    // /proc shows the processes of every user and of every data folder: only a copy started from this
    // program's own copy folder is this station, the others are not ours to close.
    const auto base = instance::base_dir();
    if (!base) return Running::None;
    std::error_code ec;
    const std::string folder = std::filesystem::weakly_canonical(*base / "jtalert", ec).string() + "/";
    if (ec) return Running::None;
    const std::string rig_arg = "--rig-name=" + rig_name();
    const std::uint32_t self_pid = platform::own_pid();
    const auto is_copy_name = [](std::string_view name) { return name == "wsjtx"; };
    for (const platform::ProcessEntry& e : platform::processes_where(is_copy_name)) {
        if (e.pid == self_pid || !e.image || !is_our_copy(e.image->string())) continue;
        if (!e.image->string().starts_with(folder)) continue;
        const auto args = platform::process_args(e.pid);
        const auto has = [&](std::string_view a) { return std::find(args.begin(), args.end(), a) != args.end(); };
        // A companion only waits for its station and is not the station.
        if (has("--jtalert-stub") || !has(rig_arg)) continue;
        auto self = platform::executable_path();
        if (self && same_build(*self, *e.image)) return Running::AlreadyOpen;
        close_process(e.pid);
        return Running::Closed;
    }
    return Running::None;
}

}  // namespace kyb_wom::jtalert
