// The JTAlert integration's files and processes: the settings file, the copies named wsjtx, the companion,
// the process list and the hand-over's search for a running copy.
#include "jtalert/jtalert.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "support/shell_script.hpp"
#include "support/temp_home.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::jtalert {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Jtalert, NamesAndTitle) {
    EXPECT_EQ(window_title(), "WSJT-X - KYB-WOM   v2.7.0   by K1JT et al.");
    struct Case {
        std::string path;
        bool ours;
    };
    for (const Case& c :
         {Case{"/home/a/.config/KYB-WOM/jtalert/wsjtx", true}, Case{"/home/a/.config/KYB-WOM/jtalert/3/wsjtx", true},
          Case{"C:\\Users\\a\\AppData\\Roaming\\KYB-WOM\\jtalert\\wsjtx.exe", true},
          Case{"/opt/kyb-wom-jtalert/wsjtx", false}, Case{"/usr/bin/wsjtx", false},
          Case{"/x/my-kyb-wom/jtalert/wsjtx", false}}) {
        EXPECT_EQ(is_our_copy(c.path), c.ours) << c.path;
    }
}

TEST(Jtalert, SettingsFileTextAndWrite) {
    testing::TempHome home;
    IniValues v{" q1kmn ", "jn35ab", " 127.0.0.1 ", 2237, false, "FT4", 14080000};
    EXPECT_EQ(ini_text(v),
              "[Configuration]\nMyCall=Q1KMN\nMyGrid=JN35AB\nUDPServer=127.0.0.1\nUDPServerPort=2237\n"
              "UDPInterface=loopback_0\nUDPTTL=1\nAcceptUDPRequests=false\n\n[Common]\nMode=FT4\nDialFreq=14080000\n");
    ::unsetenv("LOCALAPPDATA");
    EXPECT_FALSE(ini_path());
    EXPECT_EQ(write_ini(v).error(), "LOCALAPPDATA non trovata");

    ::setenv("LOCALAPPDATA", (home.root() / "Local").c_str(), 1);
    auto written = write_ini(v);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, home.root() / "Local" / "WSJT-X - KYB-WOM" / "WSJT-X - KYB-WOM.ini");
    EXPECT_EQ(read(*written), ini_text(v));
    // The same content is not written again.
    fs::last_write_time(*written, fs::file_time_type());
    ASSERT_TRUE(write_ini(v));
    EXPECT_EQ(fs::last_write_time(*written), fs::file_time_type());
    v.udp_port = 2238;
    ASSERT_TRUE(write_ini(v));
    EXPECT_NE(read(*written).find("UDPServerPort=2238\n"), std::string::npos);
    ::unsetenv("LOCALAPPDATA");
}

// A program file of `size` bytes.
fs::path program_of(const fs::path& file, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

TEST(Jtalert, CopiesKeepTheirTimeAndFallBackWhileOneIsBusy) {
    testing::TempHome home;
    const fs::path data = home.root() / "data";
    // A real executable, so that a running copy keeps its file busy.
    const fs::path prog = home.root() / "prog";
    fs::copy_file("/bin/sleep", prog);

    auto first = stub_exe_from(prog, data);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, data / "jtalert" / "wsjtx");
    EXPECT_TRUE(same_build(prog, *first));
    EXPECT_EQ(fs::last_write_time(*first), fs::last_write_time(prog));
    EXPECT_EQ(stub_exe_from(prog, data).value(), *first);  // the same build is not copied again

    platform::ProcessSpec launch;
    launch.program = *first;
    launch.args = {"30"};
    auto running = platform::Process::start(launch);
    ASSERT_TRUE(running) << running.error();
    std::this_thread::sleep_for(100ms);
    program_of(prog, 1000);  // another build
    auto busy = stub_exe_from(prog, data);
    ASSERT_TRUE(busy) << busy.error();
    EXPECT_EQ(*busy, data / "jtalert" / "1" / "wsjtx");
    running->kill();
    running->wait();

    auto back = stub_exe_from(prog, data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data / "jtalert" / "wsjtx");
    EXPECT_FALSE(fs::exists(data / "jtalert" / "1"));

    // A file where the folders should be: six failures, the last one's text.
    const fs::path blocked = home.root() / "blocked";
    fs::create_directories(blocked);
    std::ofstream(blocked / "jtalert") << "no folder";
    auto failed = stub_exe_from(prog, blocked);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("copia di wsjtx.exe non riuscita: ", 0), 0u) << failed.error();
}

TEST(Jtalert, SameBuild) {
    testing::TempHome home;
    const auto a = program_of(home.root() / "a", 10);
    const auto b = program_of(home.root() / "b", 10);
    const auto c = program_of(home.root() / "c", 11);
    fs::last_write_time(b, fs::last_write_time(a) + 1s);
    EXPECT_TRUE(same_build(a, b));
    EXPECT_FALSE(same_build(b, a));  // b is newer than a
    EXPECT_FALSE(same_build(a, c));
    EXPECT_FALSE(same_build(a, home.root() / "missing"));
}

TEST(Jtalert, CompanionRunsUntilReleasedAndProcessesAreFoundByName) {
    testing::TempHome home;
    const auto stub = testing::shell_script(home.root() / "kyb-wom" / "jtalert" / "wsjtx", "sleep 30");
    std::optional<long> pid;
    {
        auto companion = Companion::start_from(stub);
        ASSERT_TRUE(companion) << companion.error();
        EXPECT_TRUE(companion->alive());
        pid = companion->pid();
    }
    EXPECT_TRUE(platform::wait_process_end(static_cast<std::uint32_t>(*pid), 2s));
    EXPECT_EQ(Companion::start_from(home.root() / "missing").error().rfind("avvio di wsjtx.exe non riuscito: ", 0), 0u);

    // JTAlert's own executable name, and a Linux program without ".exe".
    const fs::path jt = home.root() / "JTAlertV2.exe";
    fs::copy_file("/bin/sleep", jt);
    platform::ProcessSpec launch;
    launch.program = jt;
    launch.args = {"30"};
    auto running = platform::Process::start(launch);
    ASSERT_TRUE(running);
    std::this_thread::sleep_for(100ms);
    // Other tests may run a stand-in beside this one: look for ours.
    const auto found = processes_named({"jtalertv2.exe", "jtalert.exe"});
    const auto ours = std::find_if(found.begin(), found.end(), [&](const ProcessRecord& r) {
        return r.pid == static_cast<std::uint32_t>(running->id());
    });
    ASSERT_NE(ours, found.end());
    EXPECT_EQ(ours->name, "JTAlertV2.exe");
    EXPECT_EQ(ours->path, jt.string());
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const ProcessRecord& r) {
        return util::ascii_lower(r.name).find("jtalert") == std::string::npos;
    }));
}

TEST(Jtalert, HandOverClosesARunningCopyOfAnotherBuildOnly) {
    testing::TempHome home;
    const auto copy_in = [](const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file("/bin/sh", folder / "wsjtx");
        return folder / "wsjtx";
    };
    const fs::path copy = copy_in(home.base() / "jtalert");
    // Another user's (or another data folder's) station, here for the same rig name.
    const fs::path stranger = copy_in(home.root() / "other" / ".config" / "KYB-WOM" / "jtalert");
    const std::string body = "trap 'exit 0' TERM; while :; do sleep 0.05; done";
    auto start = [&](const fs::path& program, std::vector<std::string> extra) {
        platform::ProcessSpec launch;
        launch.program = program;
        launch.args = {"-c", body};
        launch.args.insert(launch.args.end(), extra.begin(), extra.end());
        auto p = platform::Process::start(launch);
        EXPECT_TRUE(p) << p.error();
        return std::move(*p);
    };
    // A companion, a copy of another instance and a copy from another data folder are not this station.
    auto companion = start(copy, {"--jtalert-stub", "--rig-name=KYB-WOM"});
    auto other = start(copy, {"--rig-name=KYB-WOM-RX2"});
    auto foreign = start(stranger, {"--rig-name=KYB-WOM"});
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(handle_running(), Running::None);

    // The station's copy: this test program is another build, so it is asked to close.
    auto station = start(copy, {"--rig-name=KYB-WOM"});
    std::this_thread::sleep_for(150ms);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(handle_running(), Running::Closed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);  // it took the close request
    EXPECT_EQ(station.wait_for(1s), 0);
    EXPECT_TRUE(companion.running());
    EXPECT_TRUE(other.running());
    EXPECT_TRUE(foreign.running());
}

}  // namespace
}  // namespace kyb_wom::jtalert
