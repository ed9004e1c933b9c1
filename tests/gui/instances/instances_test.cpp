// Further instances in the real program under X: the operator types a name into "Nuova istanza" and clicks
// "Crea e apri" with the mouse (xdotool); the new instance opens in a window of its own, a second "Apri" for it
// starts nothing, a second start from the command line is refused, and its desktop launcher is valid.
// The main window is made 1100 × 720 and the settings scrolled to their end, so that the instance rows sit at
// fixed places above the bottom of the scroll area.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path PROGRAM = fs::path(KYB_BINARY_DIR) / "kyb-wom";

// Places in the main window (1100 × 720, settings on the Audio tab scrolled to the end).
struct Point {
    int x, y;
};
constexpr Point NEW_NAME{668, 599};
constexpr Point CREATE{778, 599};
constexpr Point ROW_OPEN{586, 567};  // the first listed instance's "Apri"
constexpr Point ROW_SHORTCUT{703, 567};
constexpr Point IN_BODY{800, 400};

std::optional<std::string> xdotool(const std::vector<std::string>& args, std::chrono::milliseconds limit = 10s) {
    platform::ProcessSpec spec;
    spec.program = "xdotool";
    spec.args = args;
    auto run = platform::run_capture(spec, limit);
    if (!run || run->exit_code != 0) return std::nullopt;
    return run->out;
}

// The first window whose title matches, searched for up to `seconds`.
std::optional<std::string> window_named(const std::string& title, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (auto out = xdotool({"search", "--name", title}); out && !out->empty())
            return out->substr(0, out->find('\n'));
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

void click_at(const std::string& window, Point p) {
    xdotool({"mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y), "click", "1"});
    std::this_thread::sleep_for(400ms);
}

void scroll_to_end(const std::string& window) {
    xdotool({"mousemove", "--window", window, std::to_string(IN_BODY.x), std::to_string(IN_BODY.y)});
    xdotool({"click", "--repeat", "15", "--delay", "40", "5"});
    std::this_thread::sleep_for(400ms);
}

// Processes of this build's program started for the instance `name`.
std::vector<long> instance_processes(const std::string& name) {
    std::vector<long> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmd == PROGRAM.string() + '\0' + "--instance" + '\0' + name + '\0') pids.push_back(std::stol(pid));
    }
    return pids;
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
    return out;
}

TEST(RealInstances, CreateOpenRefuseASecondCopyAndMakeALauncher) {
    testing::TempHome home;
    fs::create_directories(home.root() / "Desktop");
    // Without the JTAlert integration: with it the program hands over to its copy, which runs under another
    // title. A further instance takes its first settings from this one.
    fs::create_directories(home.base());
    std::ofstream(home.base() / "settings.ini") << "udp_jtalert=false\nsettings_ver=2\n";
    platform::ProcessSpec spec;
    spec.program = PROGRAM;
    spec.env = {{"KYB_SETTINGS_TAB", "audio"}};
    spec.stdout_mode = platform::Stream::Null;
    auto main_process = platform::Process::start(spec);
    ASSERT_TRUE(main_process) << main_process.error();

    const auto main_window = window_named("KYB-WOM 1.0.19 — stazione digitale", 40);
    ASSERT_TRUE(main_window) << "the main window did not appear";
    xdotool({"windowsize", *main_window, "1100", "720"});
    // The first frames under a software renderer on a busy machine take their time; a try whose typing came too
    // early leaves no instance folder and is made again.
    std::this_thread::sleep_for(2s);
    const fs::path rx2_settings = home.base() / "istanze" / "RX-2" / "settings.ini";
    for (int attempt = 0; attempt < 3 && !fs::exists(rx2_settings); ++attempt) {
        scroll_to_end(*main_window);
        click_at(*main_window, NEW_NAME);
        xdotool({"key", "ctrl+a", "BackSpace"});
        xdotool({"type", "--delay", "60", "rx 2"});
        std::this_thread::sleep_for(300ms);
        click_at(*main_window, CREATE);
        for (int i = 0; i < 25 && !fs::exists(rx2_settings); ++i) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(fs::exists(rx2_settings)) << "\"Crea e apri\" made no instance";

    const auto rx2_window = window_named("KYB-WOM 1.0.19 — istanza RX-2", 40);
    ASSERT_TRUE(rx2_window) << "no window of the new instance";
    std::vector<long> rx2 = instance_processes("RX-2");
    ASSERT_EQ(rx2.size(), 1u);
    const std::string settings = testing::read_text(rx2_settings);
    EXPECT_NE(settings.find("remote_port=8075\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("cat_port=4534\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("cat_enabled=false\n"), std::string::npos) << settings;

    // Back in the main window, RX-2 is listed: a second "Apri" starts nothing.
    xdotool({"windowraise", *main_window});
    scroll_to_end(*main_window);
    click_at(*main_window, ROW_OPEN);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(instance_processes("RX-2"), rx2) << "a third process was started";

    // Neither does a start from the command line: it says so in a message box and ends with 1.
    struct stat before {};
    ::stat(rx2_settings.c_str(), &before);
    platform::ProcessSpec again;
    again.program = PROGRAM;
    again.args = {"--instance", "RX-2"};
    again.stdout_mode = platform::Stream::Null;
    auto second = platform::Process::start(again);
    ASSERT_TRUE(second) << second.error();
    const auto box = window_named("^KYB-WOM$", 15);
    EXPECT_TRUE(box) << "no message box";
    if (box) xdotool({"windowfocus", "--sync", *box, "key", "Return"});
    EXPECT_EQ(second->wait_for(10s), std::optional<int>(1));
    struct stat after {};
    ::stat(rx2_settings.c_str(), &after);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // The desktop launcher, written beside the frame.
    std::vector<fs::path> launchers;
    for (int attempt = 0; attempt < 3 && launchers.empty(); ++attempt) {
        xdotool({"windowraise", *main_window});
        scroll_to_end(*main_window);
        click_at(*main_window, ROW_SHORTCUT);
        for (int i = 0; i < 25 && launchers.empty(); ++i) {
            std::this_thread::sleep_for(200ms);
            launchers = files_in(home.root() / "Desktop");
        }
    }
    ASSERT_EQ(launchers.size(), 1u) << "no launcher on the desktop";
    platform::ProcessSpec validate;
    validate.program = "desktop-file-validate";
    validate.args = {launchers[0].string()};
    auto checked = platform::run_capture(validate, 20s);
    ASSERT_TRUE(checked) << "desktop-file-validate: " << checked.error();
    EXPECT_EQ(checked->exit_code, std::optional<int>(0)) << checked->out << checked->err;

    for (long pid : rx2) ::kill(static_cast<pid_t>(pid), SIGTERM);
    main_process->kill();
}

}  // namespace
}  // namespace kyb_wom
