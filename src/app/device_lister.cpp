#include "app/device_lister.hpp"

#include "audio/audio.hpp"

namespace kyb_wom::app {

DeviceLists DeviceLister::system_lists() { return {audio::input_devices(), audio::output_devices()}; }

DeviceLister::~DeviceLister() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void DeviceLister::set_list(ListFn list) {
    std::lock_guard lock(mutex_);
    list_ = std::move(list);
}

void DeviceLister::request() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    wake_.notify_one();
}

void DeviceLister::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || wanted_; });
        if (stop_) return;
        wanted_ = false;
        running_ = true;
        const ListFn list = list_;
        lock.unlock();
        DeviceLists lists = list();
        lock.lock();
        done_ = std::move(lists);
        running_ = false;
    }
}

std::optional<DeviceLists> DeviceLister::poll() {
    std::lock_guard lock(mutex_);
    if (running_ || !done_) return std::nullopt;
    return std::exchange(done_, std::nullopt);
}

bool DeviceLister::busy() const {
    std::lock_guard lock(mutex_);
    return running_ || wanted_ || done_.has_value();
}

}  // namespace kyb_wom::app
