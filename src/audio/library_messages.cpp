// The store of the sound libraries' own messages: a fixed ring, so that a flood of them (hundreds of underrun
// reports a second from a stalled output) costs neither memory nor the sound thread's time.

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "audio/audio.hpp"
#include "audio/device_layer.hpp"

namespace kyb_wom::audio {

namespace {

constexpr std::size_t KEPT = 64;
constexpr std::size_t LINE = 240;

struct Store {
    std::mutex mutex;
    std::array<std::array<char, LINE>, KEPT> lines{};
    std::size_t next = 0;  // total stored, under the mutex
    std::atomic<std::size_t> total{0};
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

void device::keep_library_message(const char* text) noexcept {
    Store& s = store();
    s.total.fetch_add(1, std::memory_order_relaxed);
    if (text == nullptr) return;
    std::unique_lock lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    auto& line = s.lines[s.next % KEPT];
    std::strncpy(line.data(), text, LINE - 1);
    line[LINE - 1] = '\0';
    // One line each: the libraries end theirs with a newline.
    const std::size_t n = std::strlen(line.data());
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    ++s.next;
}

LibraryMessages library_messages() {
    Store& s = store();
    LibraryMessages out;
    std::lock_guard lock(s.mutex);
    const std::size_t first = s.next > KEPT ? s.next - KEPT : 0;
    for (std::size_t i = first; i < s.next; ++i) out.latest.emplace_back(s.lines[i % KEPT].data());
    out.total = s.total.load(std::memory_order_relaxed);
    return out;
}

}  // namespace kyb_wom::audio
