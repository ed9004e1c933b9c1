#pragma once
// The sound-device lists read off the GUI thread: each listing starts the audio library afresh, which takes
// tens of milliseconds and more with real cards, too long for a frame. One listing runs at a time; a request
// while one runs is served by one more listing after it, and the frame keeps drawing the last lists meanwhile.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kyb_wom::app {

struct DeviceLists {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

class DeviceLister {
public:
    using ListFn = std::function<DeviceLists()>;

    // Lists the default host's capture and playback devices (an empty list when the enumeration fails).
    static DeviceLists system_lists();

    explicit DeviceLister(ListFn list = system_lists) : list_(std::move(list)) {}
    ~DeviceLister();
    DeviceLister(const DeviceLister&) = delete;
    DeviceLister& operator=(const DeviceLister&) = delete;

    // Asks for fresh lists.
    void request();
    // The lists of a listing that has finished since the last call; starts the listing asked for meanwhile.
    std::optional<DeviceLists> poll();
    // A listing runs or is waiting to run.
    bool busy() const;
    // Replaces the listing function (tests count the listings with it); only while none runs.
    void set_list(ListFn list) { list_ = std::move(list); }

private:
    void start();

    ListFn list_;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::optional<DeviceLists> done_;  // guarded by mutex_
    bool running_ = false;             // guarded by mutex_
    bool again_ = false;               // GUI thread only
};

}  // namespace kyb_wom::app
