// The Windows half of the process layer: CreateProcessW with its command line and environment block, the pipes,
// time limits, and the job object that ends the children with the program. The children are copies of the
// test build's fake program.

#include <windows.h>
// windows.h first: the others need its types.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/datadir.hpp"
#include "platform/process.hpp"
#include "support/fake_program.hpp"
#include "support/read_stdout.hpp"
#include "support/scratch_dir.hpp"

using namespace kyb_wom;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kyb_wom::testing::fake_program;
using kyb_wom::testing::process_ended;
using kyb_wom::testing::read_all_stdout;
using platform::Process;
using platform::ProcessSpec;
using platform::Stream;

namespace {

ProcessSpec fake(const fs::path& file, const std::string& script) {
    ProcessSpec launch;
    launch.program = fake_program(file, script);
    return launch;
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

bool ended_within(long pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!process_ended(pid) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    return process_ended(pid);
}

}  // namespace

TEST(WindowsProcess, ArgumentsFolderAndEnvironmentReachTheChildAsGiven) {
    kyb_wom::testing::ScratchDir s;
    fs::create_directories(s / "work");
    const fs::path log = s / "args";
    auto launch = fake(s / "child", "args " + platform::path_text(log) + "\nout $pwd\nout ${env:KYB_ADDED}|${env:PATH}");
    // Spaces, quotes and backslashes before a quote or at the end are what the command line's quoting must keep.
    launch.args = {"two words", "", "quote\"s", "back\\slash\\", "tail\\\\\"", "*", "Stazione-\u00e8", "%PATH%"};
    launch.workdir = s / "work";
    launch.env = {{"KYB_ADDED", "\u00e8 b"}, {"path", "C:\\kyb"}};  // Windows variable names ignore case
    auto r = platform::run_capture(launch, 10s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 0) << r->err;
    EXPECT_EQ(lines_of(log), launch.args);
    std::vector<std::string> printed;
    for (std::size_t b = 0, e; b < r->out.size(); b = e + 1) {
        e = r->out.find('\n', b);
        printed.push_back(r->out.substr(b, e - b));
    }
    ASSERT_EQ(printed.size(), 2u) << r->out;
    EXPECT_TRUE(fs::equivalent(utf8_path(printed[0]), s / "work")) << printed[0];
    EXPECT_EQ(printed[1], "\u00e8 b|C:\\kyb");
}

TEST(WindowsProcess, BareNamesAreLookedUpInPathAndAMissingProgramReadsAsOnPosix) {
    kyb_wom::testing::ScratchDir s;
    fake_program(s / "bin" / "kybfake", "out found");
    ProcessSpec bare;
    bare.program = "kybfake";
    bare.env = {{"PATH", platform::path_text(s / "bin")}};
    auto r = platform::run_capture(bare, 10s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, "found\n");

    for (const fs::path& program : {s / "none.exe", fs::path("kyb-no-such-program")}) {
        ProcessSpec launch;
        launch.program = program;
        auto p = Process::start(launch);
        ASSERT_FALSE(p) << program;
        EXPECT_EQ(p.error(), "No such file or directory");
    }
}

TEST(WindowsProcess, StreamsAndExitCodes) {
    kyb_wom::testing::ScratchDir s;
    auto launch = fake(s / "streams", "out out\nerr err\nexit 3");
    auto r = platform::run_capture(launch, 10s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->err, "err\n");
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_FALSE(r->timed_out);

    launch.stderr_mode = Stream::ToStdout;
    auto merged = Process::start(launch);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(read_all_stdout(*merged), "out\nerr\n");
    EXPECT_EQ(merged->wait(), 3);

    auto cat = fake(s / "cat", "cat");
    auto from_null = Process::start(cat);
    ASSERT_TRUE(from_null) << from_null.error();
    EXPECT_EQ(read_all_stdout(*from_null), "");
    cat.stdin_mode = Stream::Pipe;
    auto piped = Process::start(cat);
    ASSERT_TRUE(piped) << piped.error();
    ASSERT_TRUE(piped->write_stdin("line one\nline two\n"));
    piped->close_stdin();
    EXPECT_EQ(read_all_stdout(*piped), "line one\nline two\n");
    EXPECT_EQ(piped->wait(), 0);
}

TEST(WindowsProcess, TimeLimitsAndKills) {
    kyb_wom::testing::ScratchDir s;
    auto t0 = std::chrono::steady_clock::now();
    auto r = platform::run_capture(fake(s / "slow", "out started\nsleep 30"), 300ms);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
    EXPECT_EQ(r->out, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);

    // A kill from another thread ends a reader blocked on the child's output.
    auto started = Process::start(fake(s / "hangs", "out first\nsleep 30"));
    ASSERT_TRUE(started) << started.error();
    Process& p = *started;
    EXPECT_FALSE(p.wait_for(100ms).has_value());
    EXPECT_TRUE(p.running());
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        p.kill();
    });
    EXPECT_EQ(read_all_stdout(p), "first\n");
    killer.join();
    EXPECT_EQ(p.wait_for(2s), 1);
    EXPECT_FALSE(p.running());
    p.kill();  // after the end: harmless

    long pid = 0;
    {
        auto dropped = Process::start(fake(s / "dropped", "sleep 30"));
        ASSERT_TRUE(dropped) << dropped.error();
        pid = dropped->id();
        EXPECT_FALSE(process_ended(pid));
    }
    EXPECT_TRUE(process_ended(pid));
}

TEST(WindowsProcess, AboveNormalPriorityWhenAsked) {
    kyb_wom::testing::ScratchDir s;
    auto launch = fake(s / "prio", "out $prio");
    auto normal = platform::run_capture(launch, 10s);
    launch.above_normal_priority = true;
    auto above = platform::run_capture(launch, 10s);
    ASSERT_TRUE(normal && above);
    EXPECT_EQ(normal->out, std::to_string(NORMAL_PRIORITY_CLASS) + "\n");
    EXPECT_EQ(above->out, std::to_string(ABOVE_NORMAL_PRIORITY_CLASS) + "\n");
}

namespace {

// Run as a copy of this test program (KYB_JOB_HELPER names a folder), the program starts a child that starts
// one of its own, prints the child's id and ends at once, before any test: no destructor runs, so only the job
// object can end the two, as after a crash.
[[maybe_unused]] const bool helper_mode = [] {
    const char* dir = std::getenv("KYB_JOB_HELPER");
    if (dir == nullptr) return false;
    const fs::path folder = utf8_path(dir);
    fake_program(folder / "child", "sleep 30");  // the grandchild's script (child.fake)
    auto p = Process::start(fake(folder / "parent", "spawn " + std::string(dir) + "/grandchild.pid\nsleep 30"));
    if (!p) std::_Exit(2);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (lines_of(folder / "grandchild.pid").empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    std::printf("%ld\n", p->id());
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
    return true;
}();

}  // namespace

TEST(WindowsProcess, ChildrenAndTheirChildrenEndWithTheProgram) {
    kyb_wom::testing::ScratchDir s;
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    ProcessSpec helper;
    helper.program = fs::path(self);
    helper.env = {{"KYB_JOB_HELPER", platform::path_text(s.path())}};
    helper.end_with_program = false;  // the helper's own job, not one inside this program's
    auto out = platform::run_capture(helper, 20s);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->exit_code, 0) << out->out << out->err;
    const long child = std::atol(out->out.c_str());
    const auto pid_lines = lines_of(s / "grandchild.pid");
    ASSERT_GT(child, 0);
    ASSERT_EQ(pid_lines.size(), 1u);
    const long grandchild = std::atol(pid_lines[0].c_str());
    EXPECT_TRUE(ended_within(child, 3s));
    EXPECT_TRUE(ended_within(grandchild, 3s));
}
