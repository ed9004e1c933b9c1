// Debian's tlf reads the QSO lines of our Cabrillo logs of the HF contests (its import of a Cabrillo file, run
// headless in a private folder).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "contest/contest.hpp"
#include "platform/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::contest {
namespace {

// 2025-02-15 14:32:10 UTC.
constexpr double T0 = 1739629930.0;

// One contest's case: the QSOs that go into our Cabrillo log and, in the same order, the rows tlf
// must show for them.
struct ContestLog {
    Contest contest;
    std::vector<Qso> qsos;
    // What tlf shows of each QSO: band and mode, date, time, call, received exchange.
    std::vector<std::vector<std::string>> want;
};

std::vector<ContestLog> logs() {
    return {
        {Contest::WW_DIGI,
         {{"QJ5VN", "JO40", "20 m", "", "", "JN35", "JO40", T0, 14.0745},
          {"Q2ABC", "FN42", "40 m", "", "", "JN35", "FN42", T0 + 3000, 7.0745},
          {"Q3X", "JN45", "6 m", "", "", "JN35", "JN45", T0 + 3600, 50.313}},
         {{"20DIG", "15-Feb-25", "14:32", "QJ5VN", "JO40"},
          {"40DIG", "15-Feb-25", "15:22", "Q2ABC", "FN42"},
          {"???DIG", "15-Feb-25", "15:32", "Q3X", "JN45"}}},
        {Contest::ROUNDUP,
         {{"K1ABC", "", "20 m", "599", "599", "0012", "OH", T0, 14.080},
          {"Q4ZZ", "", "15 m", "599", "579", "0013", "0042", T0 + 34100, 21.140}},
         {{"20DIG", "15-Feb-25", "14:32", "K1ABC", "599 OH"}, {"15DIG", "16-Feb-25", "00:00", "Q4ZZ", "579 0042"}}},
        {Contest::FIELD_DAY,
         {{"W1AW", "", "80 m", "", "", "1D DX", "2A EMA", T0, 3.5735}},
         {{"80DIG", "15-Feb-25", "14:32", "W1AW", "2A EMA"}}},
    };
}

// Splits on runs of blanks, so column widths don't matter. Words from the eighth on are joined
// again with one space, because an exchange such as "2A EMA" spans two.
std::vector<std::vector<std::string>> tlf_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::vector<std::string> f;
        for (std::string x; w >> x;) f.push_back(x);
        // Skips headers and blank lines, and guarantees that f[7] exists below.
        if (f.size() < 8) continue;
        // band+mode, date, time, number, call, sent and received report, then the received exchange.
        std::string exch = f[7];
        for (std::size_t i = 8; i < f.size(); ++i) exch += " " + f[i];
        rows.push_back({f[0], f[1], f[2], f[4], exch});
    }
    return rows;
}

TEST(TlfPeer, ReadsTheQsoLinesOfTheHfContests) {
    const auto all = logs();
    // Declared before runs, so the process handles are destroyed first, also when a failed ASSERT
    // leaves the test early. The pointers keep each folder object in place while the vector grows.
    std::vector<std::unique_ptr<testing::ScratchDir>> dirs;
    std::vector<platform::Process> runs;
    for (const ContestLog& log : all) {
        auto& dir = *dirs.emplace_back(std::make_unique<testing::ScratchDir>("kyb-tlf"));
        // CABRILLO=KYB must match the [KYB] section of cabrillo.fmt, and CALL the name of the .cbr
        // file.
        testing::write_text(dir / "logcfg.dat",
                            "CALL=Q1KMN\nCONTEST=" + std::string(log.contest.key()) + "\nCABRILLO=KYB\n");
        // Each exchange field is wide enough for report and exchange together: "579 0042" takes 8
        // of its 11 columns.
        testing::write_text(dir / "cabrillo.fmt",
                            "[KYB]\nQSO=FREQ,5;MODE,2;DATE,10;TIME,4;MYCALL,13;EXC_S,11;HISCALL,13;EXCH,11\n");
        testing::write_text(dir / "Q1KMN.cbr", cabrillo(log.contest, Config{}, "Q1KMN", "JN35", log.qsos));
        platform::ProcessSpec spec;
        spec.program = "tlf";
        spec.args = {"-i", "-n", "-r"};
        spec.workdir = dir.path();
        spec.env = {{"HOME", dir.path().string()}, {"TERM", "xterm"}, {"LINES", "30"}, {"COLUMNS", "100"}};
        spec.stdout_mode = platform::Stream::Null;
        auto p = platform::Process::start(spec);
        ASSERT_TRUE(p) << "tlf is needed (scripts/install-deps): " << p.error();
        runs.push_back(std::move(*p));
    }
    // tlf writes the import at once and then may keep running: each is ended by its handle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Index i pairs log, folder and process, since each pass above added one of each. All runs
    // share the one 30 s deadline.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto file = *dirs[i] / "IMPORT_qso.log";
        std::vector<std::vector<std::string>> got;
        while (std::chrono::steady_clock::now() < deadline) {
            got = tlf_rows(testing::read_text(file));
            // Waits for the row count only; wrong or surplus rows are left to the comparison
            // below.
            if (got.size() >= all[i].want.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Killed first, as wait() alone could block on a tlf that stays open.
        runs[i].kill();
        runs[i].wait();
        EXPECT_EQ(got, all[i].want) << all[i].contest.key() << ":\n" << testing::read_text(file);
    }
}

}  // namespace
}  // namespace kyb_wom::contest
