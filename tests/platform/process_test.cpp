/*
 * Runs real child processes, mostly short shell scripts, to check how Process passes arguments,
 * connects streams, reports exits and ends its children, then tests run_capture() and LineReader
 * on top. Most tests build a ProcessSpec with shell(), start it, read its output to the end and
 * only then wait for the exit code. The LineReader tests need no process: a function that hands
 * out a text in small pieces stands in for the pipe.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/read_stdout.hpp"
#include "support/scratch_dir.hpp"

using namespace kyb_wom;
using namespace std::chrono_literals;
using kyb_wom::testing::read_all_stdout;
using platform::LineReader;
using platform::Process;
using platform::ProcessSpec;
using platform::Stream;

namespace {

// After "sh -c script" the next word becomes $0, so the trailing "sh" fills that place and the
// extra arguments start at $1. Without it "$@" would lose the first of them.
ProcessSpec shell(const std::string& script, std::vector<std::string> extra = {}) {
    ProcessSpec launch;
    launch.program = "sh";
    launch.args = {"-c", script, "sh"};
    for (auto& e : extra) launch.args.push_back(e);
    return launch;
}

std::string run_for_stdout(const ProcessSpec& launch) {
    auto p = Process::start(launch);
    EXPECT_TRUE(p.ok()) << p.error();
    if (!p) return {};
    // Reading comes before waiting, because a child that fills the pipe blocks until someone reads
    // and would never exit.
    std::string out = read_all_stdout(*p);
    p->wait();
    return out;
}

// Signal 0 only asks whether the process exists, and a zombie still answers, so the state letter
// in /proc decides. The name in parentheses may itself hold spaces or ")", hence the search for
// the last one: in "12 (a) b) Z 1" the state stands two characters after it. If the line cannot be
// read, the process counts as alive.
bool pid_alive(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] != 'Z';
}

}  // namespace

TEST(Process, PassesEveryArgumentVerbatimWithoutAShell) {
    std::vector<std::string> args = {"two words", "", "$HOME", "quote\"s", "back\\slash", "*", ";echo no"};
    // The brackets make argument boundaries visible: an empty argument prints as "[]" and would
    // vanish from the output if it were dropped.
    std::string out = run_for_stdout(shell("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", args));
    EXPECT_EQ(out, "[two words]\n[]\n[$HOME]\n[quote\"s]\n[back\\slash]\n[*]\n[;echo no]\n");
}

TEST(Process, RunsInTheWorkingFolderWithTheAddedEnvironment) {
    kyb_wom::testing::ScratchDir dir;
    auto launch = shell("pwd; printf '%s|%s\\n' \"$KYB_ADDED\" \"$HOME\"");
    launch.workdir = dir.path();
    launch.env = {{"KYB_ADDED", "a b"}, {"HOME", "/elsewhere"}};
    std::string out = run_for_stdout(launch);
    // Links in the scratch path are resolved before it is compared with what pwd prints. HOME
    // shows that an added variable replaces the inherited one.
    EXPECT_EQ(out, std::filesystem::canonical(dir.path()).string() + "\na b|/elsewhere\n");
}

TEST(Process, StandardInputIsTheNullDeviceUnlessPiped) {
    ProcessSpec cat;
    cat.program = "cat";
    EXPECT_EQ(run_for_stdout(cat), "");

    cat.stdin_mode = Stream::Pipe;
    auto p = Process::start(cat);
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p->write_stdin("line one\nline two\n").ok());
    // cat ends only at the end of its input, so the pipe must be closed before its output is read
    // to the end, or both sides would wait for each other.
    p->close_stdin();
    EXPECT_EQ(read_all_stdout(*p), "line one\nline two\n");
    EXPECT_EQ(p->wait(), 0);
}

TEST(Process, StandardErrorIsDiscardedCapturedOrMerged) {
    auto launch = shell("echo out; echo err >&2");
    EXPECT_EQ(run_for_stdout(launch), "out\n");

    launch.stderr_mode = Stream::ToStdout;
    EXPECT_EQ(run_for_stdout(launch), "out\nerr\n");

    launch.stderr_mode = Stream::Pipe;
    auto p = Process::start(launch);
    ASSERT_TRUE(p.ok());
    // Reading the streams one after the other works because the few bytes of error text fit in the
    // pipe. A child writing much more there would block before closing its output.
    EXPECT_EQ(read_all_stdout(*p), "out\n");
    char buf[64];
    auto n = p->read_stderr(buf, sizeof buf);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(buf, *n), "err\n");
}

TEST(Process, MissingProgramGivesTheSystemText) {
    for (const char* program : {"/nonexistent/kyb-no-such-program", "kyb-no-such-program-in-path"}) {
        ProcessSpec launch;
        launch.program = program;
        auto p = Process::start(launch);
        ASSERT_FALSE(p.ok()) << program;
        EXPECT_EQ(p.error(), "No such file or directory");
    }
    ProcessSpec launch = shell("true");
    launch.workdir = "/nonexistent/kyb-folder";
    auto p = Process::start(launch);
    ASSERT_FALSE(p.ok());
    // A missing working folder gives the same text as a missing program, although sh itself
    // exists.
    EXPECT_EQ(p.error(), "No such file or directory");
}

TEST(Process, ReportsExitCodesAndSignals) {
    auto p = Process::start(shell("exit 7"));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->wait(), 7);
    EXPECT_FALSE(p->running());
    p->kill();  // after the exit: harmless

    auto s = Process::start(shell("kill -TERM $$"));
    ASSERT_TRUE(s.ok());
    // A death by signal is reported as 128 plus its number, so SIGTERM (15) gives 143.
    EXPECT_EQ(s->wait(), 128 + SIGTERM);
}

TEST(Process, WaitForGivesUpAtTheLimitAndKillEndsTheWholeGroup) {
    // The shell's own child (sleep) holds the output pipe too; the kill must reach it as well.
    auto p = Process::start(shell("sleep 30; echo late"));
    ASSERT_TRUE(p.ok());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(p->wait_for(100ms).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
    EXPECT_TRUE(p->running());
    p->kill();
    // The read ends only when no process holds the pipe's write end. If only the shell had died,
    // sleep would keep this line waiting for the rest of its 30 seconds.
    EXPECT_EQ(read_all_stdout(*p), "");
    EXPECT_EQ(p->wait_for(2s), 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(Process, KillFromAnotherThreadUnblocksAReader) {
    // exec puts sleep in the shell's place, so a single process holds the pipe and receives the
    // kill.
    auto started = Process::start(shell("echo first; exec sleep 30"));
    ASSERT_TRUE(started.ok());
    Process& p = *started;
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        p.kill();
    });
    EXPECT_EQ(read_all_stdout(p), "first\n");
    killer.join();
    EXPECT_EQ(p.wait(), 128 + SIGKILL);
}

TEST(Process, DroppingTheHandleEndsTheChild) {
    long pid;
    {
        auto p = Process::start(shell("exec sleep 30"));
        ASSERT_TRUE(p.ok());
        pid = p->id();
        EXPECT_TRUE(pid_alive(pid));
    }
    // There is no pause before this check, so the handle's destructor must have ended the child by
    // the time the scope closes.
    EXPECT_FALSE(pid_alive(pid));
}

TEST(Process, OutlivesTheThreadThatStartedIt) {
    std::optional<Process> child;
    std::thread([&] {
        auto p = Process::start(shell("exec sleep 30"));
        if (p) child.emplace(std::move(*p));
    }).join();
    ASSERT_TRUE(child.has_value());
    // A child tied to the life of its starting thread would die around the join; the pause gives
    // such a death time to show.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(child->running());
    child->kill();
    child->wait();
}

// Run as a child copy of this test program (KYB_PROCESS_HELPER set), the program starts a long child, prints
// its id and exits at once, before any test: no destructors run, so the child is left behind as after a crash.
[[maybe_unused]] const bool helper_mode = [] {
    if (std::getenv("KYB_PROCESS_HELPER") == nullptr) return false;
    auto p = Process::start(shell("exec sleep 30"));
    if (!p) std::_Exit(2);
    std::printf("%ld\n", p->id());
    // _Exit does not flush stdio buffers, so without this the id would be lost when the output is
    // a pipe.
    std::fflush(stdout);
    std::_Exit(0);
}();

TEST(Process, ChildEndsWithTheProgram) {
    ProcessSpec helper;
    // The link is resolved here, in the parent, because /proc/self names whichever process reads
    // it.
    helper.program = std::filesystem::read_symlink("/proc/self/exe");
    helper.env = {{"KYB_PROCESS_HELPER", "1"}};
    auto out = platform::run_capture(helper, 10s);
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_EQ(out->exit_code, 0);
    long grandchild = std::atol(out->out.c_str());
    ASSERT_GT(grandchild, 0);
    // The grandchild's end may come a little after the helper's exit, so it is polled for up to 3
    // seconds.
    auto t0 = std::chrono::steady_clock::now();
    while (pid_alive(grandchild) && std::chrono::steady_clock::now() - t0 < 3s) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(pid_alive(grandchild));
}

TEST(Process, AboveNormalPriorityWhereAllowed) {
    ProcessSpec launch;
    launch.program = "nice";
    launch.above_normal_priority = true;
    // Without arguments nice prints its own niceness. An ordinary user may not raise priority, yet
    // the child must still start; the expected 0 assumes the test program itself runs at niceness
    // 0.
    EXPECT_EQ(run_for_stdout(launch), ::geteuid() == 0 ? "-5\n" : "0\n");
}

TEST(RunCapture, CollectsBothStreamsAndTheExitCode) {
    auto r = platform::run_capture(shell("echo out; echo err >&2; exit 3"), 5s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->err, "err\n");
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_FALSE(r->timed_out);
}

TEST(RunCapture, KillsAChildThatOutlivesTheLimit) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = platform::run_capture(shell("echo started; sleep 30"), 200ms);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    // A timeout leaves the exit code empty rather than reporting the kill as 137, and keeps the
    // output collected before it.
    EXPECT_FALSE(r->exit_code.has_value());
    EXPECT_EQ(r->out, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

namespace {

// A read function that hands out a text in pieces of `step` bytes, then the end (or an error).
LineReader::ReadFn pieces(std::string text, std::size_t step, bool fail_at_end = false) {
    // The shared position lets the lambda advance without being mutable, and copies of the
    // function continue from the same place.
    auto pos = std::make_shared<std::size_t>(0);
    return [text = std::move(text), step, fail_at_end, pos](char* buf, std::size_t size) -> util::Result<std::size_t> {
        if (*pos == text.size()) {
            if (fail_at_end) return util::Err{"broken"};
            return std::size_t{0};
        }
        // At least one byte is handed out while text remains, since a count of zero means the end
        // to the reader.
        std::size_t n = std::min({step, size, text.size() - *pos});
        std::copy_n(text.data() + *pos, n, buf);
        *pos += n;
        return n;
    };
}

std::vector<std::string> all_lines(LineReader& r) {
    std::vector<std::string> out;
    while (auto line = r.next()) out.push_back(*line);
    return out;
}

}  // namespace

TEST(LineReader, SplitsAtLineEndsWhateverThePieces) {
    const std::string text = "one\r\ntwo\n\nthree";
    // With step 1 the "\r" and "\n" arrive in separate reads and must still count as one line end.
    // The blank line is kept, and "three" is delivered without a line end.
    for (std::size_t step : {1, 2, 3, 5, 100}) {
        LineReader r(pieces(text, step), 4);
        EXPECT_EQ(all_lines(r), (std::vector<std::string>{"one", "two", "", "three"})) << step;
        EXPECT_EQ(r.error(), "");
    }
}

TEST(LineReader, SkipsOverlongLinesWhole) {
    // The 50-character line must be dropped up to its line end, so that no tail of it appears
    // before "after". The last 40 characters have no line end and must not appear either.
    const std::string text = "short\n" + std::string(50, 'x') + "\nafter\n" + std::string(40, 'y');
    for (std::size_t step : {1, 7, 1000}) {
        LineReader r(pieces(text, step), 8, 20);
        EXPECT_EQ(all_lines(r), (std::vector<std::string>{"short", "after"})) << step;
    }
}

TEST(LineReader, EndsAtAReadErrorAndNamesIt) {
    LineReader r(pieces("a\nb", 1, true));
    // The unfinished "b" is still delivered when the read fails; the error text is what tells this
    // from a normal end, where error() is empty.
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.error(), "broken");
}
