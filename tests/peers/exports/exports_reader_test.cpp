// adif-parser-ts (npm, run by node) reads the ADIF export of a date range and the ADIF file of a contest save:
// header, every record equal to the program's own record of the entry, and the count the export window shows.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/engine_support.hpp"
#include "app/windows/adif_export_view.hpp"
#include "logbook/logbook.hpp"
#include "platform/process.hpp"
#include "support/fake_zenity.hpp"

namespace kyb_wom::app {
namespace {

using Fields = std::map<std::string, std::string>;

// Runs read.mjs under node and parses what it prints as JSON. The checks here don't end the test:
// a failed launch returns a null value, and after a non-zero exit the output is still parsed, so
// text that is not JSON throws.
nlohmann::json read_with_peer(const std::filesystem::path& file) {
    const std::filesystem::path peer = std::filesystem::path(KYB_SOURCE_DIR) / "tests/peers/adif";
    EXPECT_TRUE(std::filesystem::exists(peer / "node_modules/adif-parser-ts"))
        << "run scripts/install-deps (npm ci in " << peer << ")";
    platform::ProcessSpec spec;
    spec.program = "node";
    spec.args = {(peer / "read.mjs").string(), file.string()};
    spec.stderr_mode = platform::Stream::Pipe;
    auto run = platform::run_capture(spec, std::chrono::seconds(30));
    EXPECT_TRUE(run) << run.error();
    if (!run) return {};
    EXPECT_EQ(run->exit_code, 0) << run->err;
    return nlohmann::json::parse(run->out);
}

// The fields of the program's own record, read by its own reader.
Fields own_fields(const std::string& record) {
    // One record must give exactly one parsed entry. Copying it into a map sorts the fields by
    // name, so the comparison with the peer's record does not depend on field order.
    const auto parsed = logbook::parse_adif(record);
    EXPECT_EQ(parsed.size(), 1u);
    return parsed.empty() ? Fields{} : Fields(parsed[0].begin(), parsed[0].end());
}

struct ExportsPeer : EngineTest {
    // The time t is the end of the QSO; it starts 60 s earlier. Both exchanges are filled only
    // when a contest is given.
    LogEntry entry(std::string call, double t, std::string contest = "", std::string name = "") {
        LogEntry e;
        e.call = std::move(call);
        e.grid = "JO40";
        e.mode = "FT8";
        e.band = "20 m";
        e.freq_mhz = 14.0755;
        e.time_on = t - 60;
        e.time_off = t;
        e.rst_sent = "-10";
        e.rst_rcvd = "-07";
        e.contest = std::move(contest);
        e.exch_sent = e.contest.empty() ? "" : "JN35";
        e.exch_rcvd = e.contest.empty() ? "" : "JO40";
        e.name = std::move(name);
        return e;
    }
    // The fake zenity prints the file path as the user's choice, and it must stay in scope until
    // the file job has ended. The job finishes through frames, so they are run here for at most 10
    // s of real time.
    void answer(const std::filesystem::path& file, const std::function<void()>& ask) {
        testing::FakeZenity zenity("echo '" + file.string() + "'");
        ask();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app->file_job && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gui.frame(*app, frame);
        }
        ASSERT_FALSE(app->file_job);
    }
    // The indices are positions in app->log, in the order the file must have. The sizes are
    // asserted first because the loop indexes both lists.
    void expect_records(const nlohmann::json& json, const std::vector<std::size_t>& indices) {
        EXPECT_EQ(json["header"]["ADIF_VER"], "3.1.4");
        EXPECT_EQ(json["header"]["PROGRAMID"], "KYB-WOM");
        ASSERT_EQ(json["records"].size(), indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(json["records"][i].get<Fields>(), own_fields(app->adif_record(app->log[indices[i]]))) << i;
    }
};

TEST_F(ExportsPeer, ExportOfADateRangeReadsWhole) {
    const double day = 86400.0;
    // Rounds down to the start of the day, so that the entries sit at known distances from a day
    // boundary.
    const double d0 = std::floor(ENGINE_START / day) * day;
    // Only the first entry, 8 days back, falls outside the range. The name has 11 characters but
    // 17 bytes in UTF-8, so a field length counted in the wrong unit would show up in the peer's
    // reading.
    app->log = {entry("QJ5VN", d0 - 8 * day), entry("Q2ÅB", d0 - 2 * day, "", "Zoë «più» €"),
                entry("Q3CD", d0 - day + 5, "WW-DIGI"), entry("Q4EF", d0 + 10)};
    AdifExport window;
    window.kind = 3;  // last 7 days
    const ExportView view = export_view(window, ENGINE_START, 0, app->log);
    ASSERT_EQ(view.count, 3u);
    const auto file = home.root() / "range.adi";
    // The export gets the same bounds that produced the count, so the window and the file can be
    // compared.
    answer(file, [&] { app->export_adif(view.bounds->first, view.bounds->second); });
    const auto json = read_with_peer(file);
    expect_records(json, {1, 2, 3});
    EXPECT_EQ(json["records"].size(), view.count) << "the window's count";
}

TEST_F(ExportsPeer, ContestAdifReadsWhole) {
    // The middle entry has no contest and must be left out, hence the indices 0 and 2 below.
    app->log = {entry("QJ5VN", ENGINE_START - 600, "WW-DIGI"), entry("Q2AB", ENGINE_START - 500),
                entry("Q3ÀB", ENGINE_START - 400, "WW-DIGI", "Città")};
    const auto file = home.root() / "ww.adi";
    answer(file, [&] { app->save_contest(2); });
    const auto json = read_with_peer(file);
    expect_records(json, {0, 2});
}

}  // namespace
}  // namespace kyb_wom::app
