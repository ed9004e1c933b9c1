#pragma once
// A private view of the mounts for the process that calls it (a death test's child), where a folder can be
// made read-only or replaced by a small file system, as a full disk or a read-only folder would be. Even root
// cannot write there, which a mode of 0444 does not stop.

#include <sched.h>
#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace kyb_wom::testing {

// Call first, in a process with a single thread; false when the system refuses (not root).
inline bool private_mounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// `folder` as it is, but read-only.
inline bool mount_read_only(const std::filesystem::path& folder) {
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// An empty file system of `bytes` over `folder`.
inline bool mount_small_disk(const std::filesystem::path& folder, std::uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace kyb_wom::testing
