// The real program under Xvfb with the JTAlert integration on: it restarts itself as wsjtx from its copy
// folder with the WSJT-X-style title, a second start ends at once, another build replaces the running copy,
// and a copy folder that cannot be made leaves the program running under its own name.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path PROGRAM = fs::path(KYB_BINARY_DIR) / "kyb-wom";
const std::string TITLE = "WSJT-X - KYB-WOM   v2.7.0   by K1JT et al.";

std::string first_line_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        if (fgets(buf, sizeof buf, p)) out = buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string environ_of(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    for (char& c : all)
        if (c == '\0') c = '\n';
    return "\n" + all;
}

struct Handover : ::testing::Test {
    testing::TempHome home;
    fs::path copies = home.root() / "appdata" / "KYB-WOM" / "jtalert";

    void SetUp() override {
        ::setenv("APPDATA", (home.root() / "appdata").c_str(), 1);
        ::setenv("LOCALAPPDATA", (home.root() / "local").c_str(), 1);
    }
    void TearDown() override {
        for (std::uint32_t pid : ours()) {
            platform::terminate_process(pid);
            platform::wait_process_end(pid, 3s);
        }
        ::unsetenv("APPDATA");
        ::unsetenv("LOCALAPPDATA");
    }
    // Processes started from this test's copy folder.
    std::vector<std::uint32_t> ours() const {
        std::vector<std::uint32_t> out;
        for (const auto& p : platform::list_processes())
            if (p.image && p.image->string().rfind(copies.string(), 0) == 0) out.push_back(p.pid);
        return out;
    }
    std::optional<std::uint32_t> wait_for_copy(std::optional<std::uint32_t> not_this = std::nullopt) const {
        for (int i = 0; i < 100; ++i) {
            for (std::uint32_t pid : ours())
                if (pid != not_this) return pid;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    std::string wait_for_window(const std::string& title, int tries = 100) const {
        for (int i = 0; i < tries; ++i) {
            auto id = first_line_of("xdotool search --name '^" + title + "$' 2>/dev/null");
            if (!id.empty()) return id;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
    int start(const fs::path& program = PROGRAM, std::vector<std::pair<std::string, std::string>> env = {}) {
        platform::ProcessSpec spec;
        spec.program = program;
        spec.env = std::move(env);
        // The copy it starts inherits its standard streams: nothing may wait for their end.
        spec.stdout_mode = platform::Stream::Null;
        auto p = platform::Process::start(spec);
        EXPECT_TRUE(p) << p.error();
        if (!p) return -1;
        return p->wait_for(60s).value_or(-1);
    }
};

TEST_F(Handover, RunsAsWsjtxOnceAndIsReplacedByAnotherBuild) {
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(start(), 0);
    const auto copy = wait_for_copy();
    ASSERT_TRUE(copy) << "no copy runs from " << copies;
    EXPECT_FALSE(wait_for_window(TITLE).empty()) << "no window titled " << TITLE;
    std::cout << "hand-over until the copy's window: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
    EXPECT_NE(environ_of(*copy).find("\nKYB_HOME=" + std::string(KYB_BINARY_DIR) + "\n"), std::string::npos);
    const fs::path ini = home.root() / "local" / "WSJT-X - KYB-WOM" / "WSJT-X - KYB-WOM.ini";
    for (int i = 0; i < 50 && !fs::exists(ini); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::exists(ini));

    // A second start finds the same build running and ends.
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(ours(), std::vector<std::uint32_t>{*copy});

    // Another build (another size) closes the running copy and takes its place.
    const fs::path other = home.root() / "build2" / "kyb-wom";
    fs::create_directories(other.parent_path());
    fs::copy_file(PROGRAM, other);
    std::ofstream(other, std::ios::app | std::ios::binary) << "another build";
    EXPECT_EQ(start(other, {{"KYB_HOME", KYB_BINARY_DIR}}), 0);
    EXPECT_TRUE(platform::wait_process_end(*copy, 5s));
    const auto replaced = wait_for_copy(*copy);
    ASSERT_TRUE(replaced);
    // The new build runs, from the copy folder or, while the old file was still busy, from a fallback folder.
    EXPECT_EQ(fs::file_size(fs::read_symlink("/proc/" + std::to_string(*replaced) + "/exe")), fs::file_size(other));
}

TEST_F(Handover, ACopyFolderThatCannotBeMadeLeavesTheProgramRunningUnderItsName) {
    fs::create_directories(copies.parent_path());
    std::ofstream(copies) << "a file where the folder should be";
    platform::ProcessSpec spec;
    spec.program = PROGRAM;
    auto running = platform::Process::start(spec);
    ASSERT_TRUE(running) << running.error();
    EXPECT_FALSE(wait_for_window("KYB-WOM 1.0.19 — stazione digitale").empty());
    EXPECT_TRUE(running->running());
    EXPECT_TRUE(ours().empty());
    EXPECT_TRUE(wait_for_window(TITLE, 10).empty());
    // The close request ends it as its close button would.
    platform::ask_to_close(static_cast<std::uint32_t>(running->id()));
    EXPECT_EQ(running->wait_for(10s), 0);
}

}  // namespace
}  // namespace kyb_wom
