/*
 * Runs the listing function on a worker thread and hands the result over in done_, which poll()
 * empties under mutex_.
 */
#include "app/device_lister.hpp"

#include "audio/audio.hpp"

namespace kyb_wom::app {

DeviceLists DeviceLister::system_lists() { return {audio::input_devices(), audio::output_devices()}; }

DeviceLister::~DeviceLister() {
    if (worker_.joinable()) worker_.join();
}

void DeviceLister::request() {
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            again_ = true;
            return;
        }
    }
    start();
}

void DeviceLister::start() {
    // Both callers get here only once running_ is false, so the join waits just for the old thread
    // to leave. Without it, assigning to a joinable std::thread would end the program.
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    worker_ = std::thread([this, list = list_] {
        DeviceLists lists = list();
        std::lock_guard lock(mutex_);
        done_ = std::move(lists);
        running_ = false;
    });
}

std::optional<DeviceLists> DeviceLister::poll() {
    std::optional<DeviceLists> out;
    {
        std::lock_guard lock(mutex_);
        // An older result still in done_ is held back while a new listing runs.
        if (running_ || !done_) return std::nullopt;
        out = std::exchange(done_, std::nullopt);
    }
    if (again_) {
        again_ = false;
        start();
    }
    return out;
}

bool DeviceLister::busy() const {
    std::lock_guard lock(mutex_);
    return running_ || again_ || done_.has_value();
}

}  // namespace kyb_wom::app
