#pragma once
// A stand-in zenity first on PATH for the life of the object: it notes its arguments, one per line, in a file
// beside it and then runs the test's shell body (print a path, exit with a code, wait...).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"
#include "support/shell_script.hpp"

namespace kyb_wom::testing {

class FakeZenity {
public:
    explicit FakeZenity(const std::string& body) {
        if (const char* p = ::getenv("PATH")) old_path_ = p;
        shell_script(dir_ / "bin/zenity", "printf '%s\\n' \"$@\" > '" + (dir_ / "args").string() + "'\n" + body);
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    ~FakeZenity() { ::setenv("PATH", old_path_.c_str(), 1); }
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;

    // The arguments of the last run.
    std::vector<std::string> args() const {
        std::vector<std::string> out;
        std::ifstream in(dir_ / "args");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The argument that begins with `prefix`, without the prefix; empty when none does.
    std::string arg(const std::string& prefix) const {
        for (const auto& a : args())
            if (a.starts_with(prefix)) return a.substr(prefix.size());
        return "";
    }
    std::filesystem::path folder() const { return dir_.path(); }

private:
    ScratchDir dir_{"kyb-zenity"};
    std::string old_path_;
};

}  // namespace kyb_wom::testing
