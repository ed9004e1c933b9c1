#pragma once
// A value written at most once and then readable from any thread.

#include <atomic>
#include <mutex>
#include <utility>

namespace kyb_wom::instance {

template <typename T>
class OnceCell {
public:
    // Stores `value` when the cell is still empty; returns whether it did.
    bool set(T value) {
        std::lock_guard lock(write_);
        if (filled_.load(std::memory_order_acquire)) return false;
        value_ = std::move(value);
        filled_.store(true, std::memory_order_release);
        return true;
    }

    // The stored value, or nullptr while the cell is empty.
    const T* get() const { return filled_.load(std::memory_order_acquire) ? &value_ : nullptr; }

    // The stored value, filling the cell with `make()` first when it is empty.
    template <typename F>
    const T& get_or_init(F make) {
        if (const T* v = get()) return *v;
        std::lock_guard lock(write_);
        if (!filled_.load(std::memory_order_acquire)) {
            value_ = make();
            filled_.store(true, std::memory_order_release);
        }
        return value_;
    }

private:
    std::mutex write_;
    std::atomic<bool> filled_{false};
    T value_{};
};

}  // namespace kyb_wom::instance
