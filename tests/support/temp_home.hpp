#pragma once
// A throw-away HOME (with APPDATA and the XDG folders unset or pointed inside it, and a temporary folder of
// its own), so that tests never touch the real user's folders nor each other's files.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kyb_wom::testing {

class TempHome {
public:
    TempHome() {
        if (const char* t = ::getenv("TMPDIR")) old_tmpdir_ = t;
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("kyb-home-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_);
        ::setenv("HOME", root_.c_str(), 1);
        ::unsetenv("APPDATA");
        ::unsetenv("USERPROFILE");
        ::unsetenv("KYB_HOME");
        ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        // The decoder's working folder has a fixed name in the temporary folder: tests running side by side
        // must not share it.
        std::filesystem::create_directories(root_ / "tmp");
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    ~TempHome() {
        if (old_tmpdir_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The main instance's folder below this HOME.
    std::filesystem::path base() const { return root_ / ".config" / "KYB-WOM"; }

private:
    std::filesystem::path root_;
    std::string old_tmpdir_;
};

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kyb_wom::testing
