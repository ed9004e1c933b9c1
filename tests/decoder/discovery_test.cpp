/*
 * Checks how the jt9 program is found and how its abilities are learnt by running it. The search
 * tests build folder trees in a scratch directory and hand over their own SearchPlan, so the
 * result does not depend on what is installed. The probe tests run small fake programs and look at
 * the text they print. ProbeCache and Ft2Search do their work in the background, so their tests
 * poll them against a deadline and also check that the first call does not wait.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "decoder/decoder.hpp"
#include "decoder/discovery_steps.hpp"
#include "support/fake_program.hpp"
#include "support/scratch_dir.hpp"
#include "support/shell_script.hpp"

using namespace kyb_wom;
using namespace kyb_wom::decoder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Scratch = kyb_wom::testing::ScratchDir;
using kyb_wom::testing::fake_program;
using kyb_wom::testing::shell_script;

namespace {

// The file name is fixed to jt9, and no standard folders are added to the roots given.
SearchPlan plan_with(std::vector<SearchRoot> jt9_roots, std::vector<SearchRoot> ft2_roots = {}) {
    return SearchPlan{"jt9", std::move(jt9_roots), std::move(ft2_roots)};
}

}  // namespace

TEST(FindJt9, HintNamesAFileOrAFolder) {
    Scratch s;
    // A hint that names a file is taken whatever the file is called; blanks and tabs around it are
    // ignored.
    fs::path file = shell_script(s / "any" / "myjt9");
    auto plan = plan_with({});
    EXPECT_EQ(find_jt9_in("  " + file.string() + " \t", plan), file);

    shell_script(s / "inst" / "bin" / "jt9");
    EXPECT_EQ(find_jt9_in((s / "inst").string(), plan), s / "inst" / "bin" / "jt9");
    // For a folder given as the hint, jt9 directly inside it wins over bin/jt9. Inside the WSJT
    // folders of a search root the order is the other way round.
    shell_script(s / "inst" / "jt9");
    EXPECT_EQ(find_jt9_in((s / "inst").string(), plan), s / "inst" / "jt9");

    EXPECT_EQ(find_jt9_in("   ", plan), std::nullopt);
    EXPECT_EQ(find_jt9_in((s / "missing").string(), plan), std::nullopt);
}

TEST(FindJt9, RootsInOrderAndWsjtFoldersInByteOrder) {
    Scratch s;
    fs::path first = s / "first", second = s / "second";
    shell_script(second / "jt9");
    shell_script(first / "wsjt-x" / "bin" / "jt9");
    shell_script(first / "WSJT-X" / "jt9");
    shell_script(first / "ws-tools" / "jt9");  // does not begin with "wsjt"
    // Neither root has a jt9 of its own in first yet, so the search must look into its folders
    // before it moves on to second.
    auto plan = plan_with({{first}, {second}});
    // Upper-case names sort first; inside a folder bin/jt9 would come before jt9.
    EXPECT_EQ(find_jt9_in("", plan), first / "WSJT-X" / "jt9");
    shell_script(first / "WSJT-X" / "bin" / "jt9");
    EXPECT_EQ(find_jt9_in("", plan), first / "WSJT-X" / "bin" / "jt9");
    // Removing the current winner shows the next candidate in line. "WSJT-X" came before "wsjt-x"
    // because upper-case letters have lower byte values.
    fs::remove_all(first / "WSJT-X");
    EXPECT_EQ(find_jt9_in("", plan), first / "wsjt-x" / "bin" / "jt9");
    fs::remove_all(first / "wsjt-x");
    EXPECT_EQ(find_jt9_in("", plan), second / "jt9");  // the root itself, not ws-tools
    shell_script(first / "jt9");
    EXPECT_EQ(find_jt9_in("", plan), first / "jt9");
}

TEST(FindJt9, AFolderOfProgramsHasEveryEntryTried) {
    Scratch s;
    shell_script(s / "opt" / "decoders" / "bin" / "jt9");
    // Without any_entry only folders whose names begin with "wsjt" are looked into, so "decoders"
    // is found only with the flag set.
    EXPECT_EQ(find_jt9_in("", plan_with({{s / "opt", false}})), std::nullopt);
    EXPECT_EQ(find_jt9_in("", plan_with({{s / "opt", true}})), s / "opt" / "decoders" / "bin" / "jt9");
}

TEST(FindJt9, LinuxSearchOrder) {
    const char* saved = std::getenv("PATH");
    // setenv may invalidate the pointer that getenv returned, so the old value is copied before
    // PATH is changed.
    std::string keep = saved ? saved : "";
    ::setenv("PATH", "/kyb/a:relative/bin::/kyb/b", 1);
    // Only this call needs the changed PATH. It is put back before the checks, so that a failing
    // check cannot leave it changed for later tests.
    SearchPlan plan = default_plan("");
    ::setenv("PATH", keep.c_str(), 1);
    EXPECT_EQ(plan.file, "jt9");
    std::vector<std::pair<std::string, bool>> roots;
    for (const auto& r : plan.jt9_roots) roots.emplace_back(r.dir.string(), r.any_entry);
    // The relative entry and the empty one are dropped from PATH; the fixed folders follow in this
    // order, and only /opt has every entry tried.
    EXPECT_EQ(
        roots,
        (std::vector<std::pair<std::string, bool>>{
            {"/kyb/a", false}, {"/kyb/b", false}, {"/usr/bin", false}, {"/usr/local/bin", false}, {"/opt", true}}));
    ASSERT_EQ(plan.ft2_roots.size(), 1u);
    EXPECT_EQ(plan.ft2_roots[0].dir, fs::path("/opt"));
}

// A plain prefix test would take /x/WSJTX for a folder inside /x/WSJT. Blanks around the hint and
// a slash at the end make no difference, and a parent folder is not within its child.
TEST(FindJt9, HintWithinARootComparesWholeComponents) {
    EXPECT_TRUE(hint_within("/x/WSJT", "/x/WSJT"));
    EXPECT_TRUE(hint_within(" /x/WSJT/wsjtx/bin/jt9 ", "/x/WSJT"));
    EXPECT_TRUE(hint_within("/x/WSJT/", "/x/WSJT/"));
    EXPECT_FALSE(hint_within("/x/WSJTX/jt9", "/x/WSJT"));
    EXPECT_FALSE(hint_within("/x", "/x/WSJT"));
    EXPECT_FALSE(hint_within("", "/x/WSJT"));
}

TEST(FindJt9Ft2, CandidatesInOrderEachProbedOnce) {
    Scratch s;
    fs::path known = shell_script(s / "known" / "jt9");
    fs::path hinted = shell_script(s / "hinted" / "jt9");
    fs::path root = s / "Programs";
    fs::path ws_tools = shell_script(root / "ws-tools" / "jt9");
    fs::path improved_bin = shell_script(root / "Improved-2" / "bin" / "jt9");
    fs::path improved = shell_script(root / "Improved-2" / "jt9");
    shell_script(root / "other" / "jt9");  // does not qualify
    auto plan = plan_with({}, {{root}});

    std::vector<fs::path> probed;
    // Refusing each candidate forces the search through to its end, so probed holds the full
    // order: the known program, the hint, then the folders of the root.
    auto none = [&](const fs::path& p) {
        probed.push_back(p);
        return false;
    };
    EXPECT_EQ(find_jt9_ft2_in(hinted.string(), known, plan, none), std::nullopt);
    // Highest name first: "ws-tools" sorts after "Improved-2".
    EXPECT_EQ(probed, (std::vector<fs::path>{known, hinted, ws_tools, improved_bin, improved}));

    probed.clear();
    // The hint now repeats the known program, and the probe accepts improved_bin. The search stops
    // there, so the jt9 beside that bin folder is never run.
    EXPECT_EQ(find_jt9_ft2_in(known.string(), known, plan,
                              [&](const fs::path& p) {
                                  probed.push_back(p);
                                  return p == improved_bin;
                              }),
              improved_bin);
    EXPECT_EQ(probed, (std::vector<fs::path>{known, ws_tools, improved_bin}));  // known found twice, probed once
}

// Neither "alpha" nor "beta" would stand out by name; they count because their parent is called
// WS. The return value is ignored, as only the probing order matters.
TEST(FindJt9Ft2, EveryFolderUnderWsQualifiesHighestFirst) {
    Scratch s;
    fs::path ws = s / "WS";
    fs::path a = shell_script(ws / "alpha" / "jt9");
    fs::path b = shell_script(ws / "beta" / "jt9");
    std::vector<fs::path> probed;
    find_jt9_ft2_in("", std::nullopt, plan_with({}, {{ws}}), [&](const fs::path& p) {
        probed.push_back(p);
        return false;
    });
    EXPECT_EQ(probed, (std::vector<fs::path>{b, a}));
}

TEST(Probe, ReadsBothStreamsCaseSensitively) {
    Scratch s;
    // The program ends with exit code 1 and writes the keyword to standard error. Neither may
    // spoil the answer, since only the printed text counts.
    fs::path on_stderr = fake_program(s / "a", "out usage\nerr   --ft2  FT2 mode\nexit 1");
    EXPECT_TRUE(supports_ft2(on_stderr));
    EXPECT_FALSE(supports_multithread(on_stderr));

    fs::path capital = fake_program(s / "b", "out MultithreadFT8 decoding");
    EXPECT_FALSE(supports_multithread(capital));
    fs::path lower = fake_program(s / "c", "out options: --multithreadft8");
    EXPECT_TRUE(supports_multithread(lower));

    // Keywords split between the end of standard output and standard error still join up.
    fs::path split = fake_program(s / "d", "outn --f\nerrn t2");
    // Standard output is put before standard error with nothing in between, so "--f" and "t2" make
    // "--ft2".
    EXPECT_TRUE(supports_ft2(split));

    // This fake prints the keyword only when its arguments are --help, which pins down how the
    // probe calls the program.
    fs::path args = fake_program(s / "e", "when $* --help out --ft2");
    EXPECT_TRUE(supports_ft2(args));

    EXPECT_FALSE(supports_ft2(s / "missing"));
    EXPECT_FALSE(supports_multithread(s / "missing"));
}

// A first get() starts the probe and returns empty at once. Until the answer is there,
// supports_ft2() and supports_multithread() return false, so false can also mean "not known yet".
TEST(ProbeCache, AnswersWithoutWaitingAndEndsAHangingProbe) {
    Scratch s;
    fs::path hangs = fake_program(s / "hangs", "out --ft2\nsleep 60");
    fs::path quick = fake_program(s / "quick", "out multithreadft8");
    ProbeCache cache;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(cache.get(hangs).has_value());
    EXPECT_FALSE(cache.supports_ft2(hangs));
    EXPECT_FALSE(cache.supports_multithread(quick));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);  // nobody waited for a child

    // The deadline counts from t0, before the first get(), and is shared by both waits. When it
    // passes, the result is empty and the ASSERT fails instead of the test hanging.
    auto wait_answer = [&](const fs::path& p) {
        std::optional<Capabilities> caps;
        while (!(caps = cache.get(p)) && std::chrono::steady_clock::now() - t0 < 10s) std::this_thread::sleep_for(20ms);
        return caps;
    };
    auto q = wait_answer(quick);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->multithread);
    EXPECT_TRUE(cache.supports_multithread(quick));

    auto h = wait_answer(hangs);
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->ft2);  // printed before the time limit ended it
    // The program would sleep for 60 s, so an answer between 4.9 s and 8 s shows that a limit of
    // about five seconds ended it.
    EXPECT_GE(took, 4900ms);
    EXPECT_LT(took, 8s);
}

TEST(ProbeCache, ProbesARelativePathAsGiven) {
    Scratch s;
    const fs::path myjt9 = fake_program(s / "myjt9", "out --ft2").filename();
    const fs::path here = fs::current_path();
    // The current folder belongs to the whole process, so it is changed only while the probe runs.
    fs::current_path(s.path());
    // "./myjt9" is the file in this folder; the bare "myjt9" it normalises to would be looked up in PATH.
    ProbeCache cache;
    std::optional<Capabilities> caps;
    auto t0 = std::chrono::steady_clock::now();
    while (!(caps = cache.get(fs::path(".") / myjt9)) && std::chrono::steady_clock::now() - t0 < 10s)
        std::this_thread::sleep_for(20ms);
    // This must come before the ASSERT, which leaves the test at once when it fails and would keep
    // the process inside a folder that is about to be deleted.
    fs::current_path(here);
    ASSERT_TRUE(caps);
    EXPECT_TRUE(caps->ft2);
}

TEST(Ft2Search, PollsWithoutBlocking) {
    Scratch s;
    fs::path jt9 = fake_program(s / "inst" / "jt9", "out --ft2");
    Ft2Search search((s / "inst").string(), std::nullopt);
    // The outer optional is empty while the search still runs; an empty inner one means that it
    // ended without finding a program.
    std::optional<std::optional<fs::path>> answer;
    auto t0 = std::chrono::steady_clock::now();
    while (!(answer = search.poll()) && std::chrono::steady_clock::now() - t0 < 10s) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, jt9);
    EXPECT_EQ(search.poll(), answer);  // kept
}

// The number of parts rises at 3 and at 6 processors and stays at 3 from there. Zero is in the
// table because the standard library may report 0 when it cannot tell the count.
TEST(PartsForThisPc, ByLogicalProcessors) {
    const std::vector<std::pair<unsigned, std::size_t>> table = {{0, 1}, {1, 1}, {2, 1}, {3, 2},
                                                                 {4, 2}, {5, 2}, {6, 3}, {12, 3}};
    for (auto [cpus, parts] : table) EXPECT_EQ(parts_for_processors(cpus), parts) << cpus;
    // The processor count of the machine running the test is unknown, so only the range can be
    // checked.
    std::size_t here = parts_for_this_pc();
    EXPECT_GE(here, 1u);
    EXPECT_LE(here, 3u);
}
