#pragma once
// The radio-control worker: one thread per connection that starts rigctld when asked, keeps one link open,
// carries out the commands, reads the radio at a fixed interval and keeps the shared status.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cat/config.hpp"
#include "cat/hamlib.hpp"
#include "cat/rig.hpp"
#include "cat/stop.hpp"
#include "cat/types.hpp"
#include "util/channel.hpp"

namespace kyb_wom::cat {

// The status behind its mutex.
struct SharedStatus {
    std::mutex mutex;
    CatStatus status;
};

// What the worker takes from its surroundings; tests replace parts of it.
struct WorkerEnv {
    std::function<std::optional<std::filesystem::path>()> find_hamlib = hamlib_dir;
    // Replaces the opening of the back end's link.
    std::function<util::Result<Opened>(const CatConfig&, Waiter&)> open;
    // The instance's own folder, where a link may keep files (the OmniRig script).
    std::filesystem::path own_dir;
    // Replaces the back end's pause between connection attempts.
    std::optional<Clock::duration> retry_delay;
};

// How long rigctld has to end on an interrupt (it clears its PTT line then) before it is killed.
inline constexpr auto RIGCTLD_END = std::chrono::seconds(1);

// Pause between connection attempts and failed attempts tolerated silently, by back end.
Clock::duration retry_delay(Backend backend);
std::uint32_t tolerated_failures(Backend backend);
// The interval between two readings of the radio.
std::chrono::milliseconds poll_interval(std::uint32_t cat_poll);

// The worker's body; returns when it has stopped.
void worker(CatConfig config, util::Receiver<CatCmd> commands, std::shared_ptr<SharedStatus> status,
            std::shared_ptr<StopFlag> flag, WorkerEnv env);

}  // namespace kyb_wom::cat
