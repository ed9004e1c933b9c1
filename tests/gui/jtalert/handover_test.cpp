// The real program under Xvfb with the JTAlert integration on: the started process goes on as wsjtx from its
// copy folder with the WSJT-X-style title and ends as usual on a termination request, a second start tells
// that the instance is open, another build replaces the running copy, and a copy folder that cannot be made
// leaves the program running under its own name.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "support/fake_zenity.hpp"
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
    platform::Process launch(const fs::path& program = PROGRAM,
                             std::vector<std::pair<std::string, std::string>> env = {}) {
        platform::ProcessSpec spec;
        spec.program = program;
        spec.env = std::move(env);
        spec.stdout_mode = platform::Stream::Null;
        auto p = platform::Process::start(spec);
        EXPECT_TRUE(p) << p.error();
        return std::move(*p);
    }
    // The process id of the window's owner.
    static std::uint32_t window_pid(const std::string& window) {
        return static_cast<std::uint32_t>(std::stoul("0" + first_line_of("xdotool getwindowpid " + window)));
    }
    static fs::path image_of(std::uint32_t pid) { return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"); }
};

TEST_F(Handover, TheStartedProcessGoesOnAsWsjtxAndIsReplacedByAnotherBuild) {
    const auto t0 = std::chrono::steady_clock::now();
    platform::Process first = launch();
    const auto pid = static_cast<std::uint32_t>(first.id());
    const std::string window = wait_for_window(TITLE);
    ASSERT_FALSE(window.empty()) << "no window titled " << TITLE;
    std::cout << "hand-over until the copy's window: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
    // The process that was started is the copy and owns the window: whoever started it keeps it.
    EXPECT_TRUE(first.running());
    EXPECT_EQ(window_pid(window), pid);
    EXPECT_EQ(image_of(pid).parent_path(), copies);
    EXPECT_EQ(ours(), std::vector<std::uint32_t>{pid});
    EXPECT_NE(environ_of(pid).find("\nKYB_HOME=" + std::string(KYB_BINARY_DIR) + "\n"), std::string::npos);
    const fs::path ini = home.root() / "local" / "WSJT-X - KYB-WOM" / "WSJT-X - KYB-WOM.ini";
    for (int i = 0; i < 50 && !fs::exists(ini); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::exists(ini));

    {
        // A second start finds the same build running and says so, as a second start of any instance does.
        testing::FakeZenity zenity("exit 0");
        platform::Process second = launch();
        EXPECT_EQ(second.wait_for(60s), 1);
        EXPECT_EQ(zenity.arg("--text="), "L'istanza principale è già aperta");
        EXPECT_EQ(ours(), std::vector<std::uint32_t>{pid});
    }

    // Another build (another size) closes the running copy, which ends as after its close button, and takes
    // its place in the process that started it.
    const fs::path other = home.root() / "build2" / "kyb-wom";
    fs::create_directories(other.parent_path());
    fs::copy_file(PROGRAM, other);
    std::ofstream(other, std::ios::app | std::ios::binary) << "another build";
    platform::Process replacing = launch(other, {{"KYB_HOME", KYB_BINARY_DIR}});
    EXPECT_EQ(first.wait_for(30s), 0);
    const auto replaced = wait_for_copy(pid);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, static_cast<std::uint32_t>(replacing.id()));
    // The new build runs, from the copy folder or, while the old file was still busy, from a fallback folder.
    EXPECT_EQ(fs::file_size(image_of(*replaced)), fs::file_size(other));
    EXPECT_FALSE(wait_for_window(TITLE).empty());

    // A termination request reaches the program the user started and ends it through its normal exit.
    platform::ask_to_close(*replaced);
    EXPECT_EQ(replacing.wait_for(30s), 0);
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
