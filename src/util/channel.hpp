#pragma once
// Unbounded many-senders/one-receiver channel: the one way worker threads hand results to the GUI thread.
// The receiver never blocks in try_recv; it can tell when every sender has gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kyb_wom::util {

namespace detail {
template <typename T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <typename T>
class Receiver;

// A sending end. Copies are further senders; the channel is disconnected once the last copy is gone.
template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { attach(); }
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { reset(); }

    // False when the receiver has gone (the value is dropped) or this sender is empty.
    bool send(T value) const {
        if (!core_) return false;
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) return false;
            core_->items.push_back(std::move(value));
        }
        core_->ready.notify_one();
        return true;
    }

    // Gives up this sending end now rather than at destruction.
    void reset() {
        if (!core_) return;
        {
            std::lock_guard lock(core_->mutex);
            --core_->senders;
        }
        core_->ready.notify_all();
        core_.reset();
    }

    explicit operator bool() const { return core_ != nullptr; }

private:
    void attach() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        core_ = std::move(other.core_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The oldest value, or nothing when none is waiting. Never blocks.
    std::optional<T> try_recv() {
        if (!core_) return std::nullopt;
        std::lock_guard lock(core_->mutex);
        return pop_locked();
    }

    // Waits at most `timeout` for a value; nothing when none came or every sender is gone.
    template <typename Rep, typename Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        if (!core_) return std::nullopt;
        std::unique_lock lock(core_->mutex);
        core_->ready.wait_for(lock, timeout, [&] { return !core_->items.empty() || core_->senders == 0; });
        return pop_locked();
    }

    // True when no sender is left and nothing is waiting: no value can ever arrive again.
    bool disconnected() const {
        if (!core_) return true;
        std::lock_guard lock(core_->mutex);
        return core_->senders == 0 && core_->items.empty();
    }

    explicit operator bool() const { return core_ != nullptr; }

private:
    std::optional<T> pop_locked() {
        if (core_->items.empty()) return std::nullopt;
        T value = std::move(core_->items.front());
        core_->items.pop_front();
        return value;
    }
    void close() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        core_->receiver_alive = false;
        core_->items.clear();
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace kyb_wom::util
