#pragma once
// Waiting in a test for something another thread makes true, with a limit.

#include <chrono>
#include <thread>

namespace kyb_wom::testing {

// Asks `pred` every 5 ms until it holds or `limit` has passed; its last answer.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

}  // namespace kyb_wom::testing
