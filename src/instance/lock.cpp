// One process per instance: two copies of one instance would each rewrite its settings and station log from
// their own memory, and the QSOs logged in one would vanish at the other's next save.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "instance/instance.hpp"

namespace kyb_wom::instance {

bool is_open(std::string_view typed) {
    const auto dir = dir_for(clean(typed));
    return dir && platform::locked_elsewhere(*dir / LOCK_FILE_NAME);
}

platform::FileLock lock_current(std::chrono::milliseconds wait) {
    auto dir = data_dir();
    std::error_code ec;
    if (dir) std::filesystem::create_directories(*dir, ec);
    const auto file = dir ? *dir / LOCK_FILE_NAME : std::filesystem::path();
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto lock = platform::FileLock::try_lock(file);
        if (lock.state() != platform::FileLock::State::Busy || std::chrono::steady_clock::now() >= until) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string open_text(std::string_view name) {
    return "L'istanza " + std::string(name.empty() ? std::string_view("principale") : name) + " è già aperta";
}

}  // namespace kyb_wom::instance
