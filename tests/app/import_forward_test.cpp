// The worked-before import file and the forwarding of logged QSOs as ADIF datagrams.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "app/engine_support.hpp"
#include "support/udp_listener.hpp"

namespace kyb_wom::app {
namespace {

// Puts an ADIF file in the temporary home and reads back what the import made of it. The file is
// written in binary mode, so the lengths in the tags match the bytes on disk.
struct Import : EngineTest {
    std::filesystem::path file() const { return home.root() / "hrd-log.adi"; }
    void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
    // An unknown call gives an empty set, while a call imported without a band gives a set holding
    // one empty key. The two must stay apart.
    std::set<std::string> bands_of(const std::string& call) const {
        auto it = app->b4_worked.find(call);
        if (it == app->b4_worked.end()) return {};
        return {it->second.begin(), it->second.end()};
    }
};

TEST_F(Import, ReadsCallsAndBandKeysOnly) {
    write(
        "Esportato da HRD\n<ADIF_VER:5>3.1.4 <EOH>\n"
        "<CALL:7> q1kmn <BAND:3>20M <MODE:3>FT8 <EOR>\n"
        "<BAND:3>40m <EOR>\n"
        "<CALL:5>Q1KMN <BAND:4>20 m <EOR>\n"
        "<CALL:5>QX7TR <EOR>\n"
        "<CALL:5>Q1KMN <BAND:3>40M <EOR>\n");
    // Blanks around the path are dropped before the file is opened.
    app->b4_adif_path = "  " + file().string() + " ";
    app->load_import();
    // The count covers all five records, including the one without a call, which adds no call and
    // no band. " q1kmn " is trimmed and put in capitals, so it joins Q1KMN.
    EXPECT_EQ(app->b4_status, "5 QSO letti, 2 nominativi");
    // "20M" and "20 m" fold into the one key "20m". The 40m comes from the last record, not from
    // the one without a call.
    EXPECT_EQ(bands_of("Q1KMN"), (std::set<std::string>{"20m", "40m"}));
    EXPECT_EQ(bands_of("QX7TR"), (std::set<std::string>{""}));
    // The worked-before index takes the imported calls in.
    EXPECT_TRUE(app->worked_calls.count("QX7TR"));
}

TEST_F(Import, BlankPathAndUnreadableFile) {
    app->b4_adif_path = "   ";
    app->load_import();
    EXPECT_EQ(app->b4_status, "Nessun file");
    EXPECT_TRUE(app->b4_worked.empty());
    app->watch_import(clock.now() + 100);
    EXPECT_EQ(app->import_checked_at, 0.0);  // no watch without a path

    app->b4_adif_path = (home.root() / "missing.adi").string();
    app->load_import();
    // The message ends with a reason that depends on the system, so only its start is compared,
    // and then that something follows it.
    EXPECT_EQ(app->b4_status.rfind("Impossibile leggere il file: ", 0), 0u) << app->b4_status;
    EXPECT_GT(app->b4_status.size(), std::string("Impossibile leggere il file: ").size());
    EXPECT_FALSE(app->import_mtime);
}

TEST_F(Import, TheWatchRereadsAChangedFileAndKeepsTheIndexOfAVanishedOne) {
    write("<CALL:5>QX7TR <BAND:3>20m <EOR>");
    app->b4_adif_path = file().string();
    app->load_import();
    ASSERT_EQ(app->b4_status, "1 QSO letti, 1 nominativi");
    // Fixes the time of the last look, from which the watch counts its 30 s.
    app->import_checked_at = clock.now();

    write("<CALL:5>QX7TR <BAND:3>20m <EOR><CALL:5>QB2BB <BAND:3>20m <EOR>");
    // Two writes in quick succession can carry the same modification time, and the watch would
    // then see no change. Moving it 5 s on makes the change certain.
    std::filesystem::last_write_time(file(), std::filesystem::last_write_time(file()) + std::chrono::seconds(5));
    app->watch_import(clock.now() + 29.0);
    EXPECT_EQ(app->b4_worked.size(), 1u);  // not yet: 30 s between looks
    app->watch_import(clock.now() + 31.0);
    EXPECT_EQ(app->b4_worked.size(), 2u);

    std::filesystem::remove(file());
    // 62 s is 31 s after the last look, so the watch does look and finds the file gone.
    app->watch_import(clock.now() + 62.0);
    EXPECT_EQ(app->b4_worked.size(), 2u);
    app->load_import();  // an explicit read shows the error and empties the index
    EXPECT_TRUE(app->b4_worked.empty());
    EXPECT_EQ(app->b4_status.rfind("Impossibile leggere il file: ", 0), 0u);
}

TEST_F(Import, ABigExportIsReadOnAWorkerAndTakenByTheFrame) {
    std::string text = "Esportato da HRD\n<ADIF_VER:5>3.1.4 <EOH>\n";
    int n = 0;
    // The text must exceed 1 MiB for the read to go to the worker. At 33 bytes a record that takes
    // some 31,800 records, so the numbers stay at five digits and the length 6 in the tag holds
    // for all of them.
    for (; text.size() <= (1u << 20); ++n) text += "<CALL:6>Q" + std::to_string(10000 + n) + " <BAND:3>20m <EOR>\n";
    write(text);
    app->b4_adif_path = file().string();
    // Marks and status from an earlier import, to see what stands while the worker reads.
    app->b4_worked = {{"QOLD", {"20m"}}};
    app->b4_status = "prima";
    app->load_import();
    EXPECT_EQ(app->b4_status, "prima") << "the frame does not wait for the read";
    EXPECT_EQ(bands_of("QOLD"), (std::set<std::string>{"20m"})) << "the marks read before stay meanwhile";
    // The worker's result is taken in by watch_import, so the test calls it as the frames would.
    // The loop ends when the job is gone, or after about 10 s at the least if it never finishes.
    for (int i = 0; i < 5000 && app->import_job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        app->watch_import(clock.now());
    }
    EXPECT_EQ(app->b4_status, std::to_string(n) + " QSO letti, " + std::to_string(n) + " nominativi");
    EXPECT_TRUE(app->worked_calls.count("Q10000"));
    // The new import replaces the old marks and does not add to them; the worked-before index
    // follows.
    EXPECT_FALSE(app->worked_calls.count("QOLD"));
}

// Points the forwarding at a listener on this machine, so that the tests see the very datagrams
// sent.
struct Forwarding : EngineTest {
    testing::UdpListener logger;
    void SetUp() override {
        EngineTest::SetUp();
        app->fwd_port = logger.port();
    }
};

std::string text_of(const std::vector<std::byte>& b) {
    // The length is passed on because a datagram has no closing zero byte.
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST_F(Forwarding, SendsTheRecordAloneAndOnlyWhileOn) {
    const std::string record = "<CALL:5>QX7TR <MODE:3>FT8 <EOR>";
    EXPECT_FALSE(app->forward_adif(record).ok());  // off by default
    EXPECT_TRUE(logger.drain_raw().empty());
    app->fwd_enabled = true;
    // "localhost" may list ::1 first; the IPv4 listener still gets the datagram.
    for (const char* host : {"127.0.0.1", " localhost "}) {
        // The comma sets the host before the record is sent, which lets the result be a constant.
        // The blanks around "localhost" are dropped.
        const auto sent = (app->fwd_host = host, app->forward_adif(record));
        EXPECT_TRUE(sent.ok()) << sent.error();
        const auto got = logger.drain_raw();
        // Exactly one datagram per host: a name with several addresses must not bring the record
        // twice.
        ASSERT_EQ(got.size(), 1u) << host;
        EXPECT_EQ(text_of(got[0]), record);
    }
    // The .invalid ending is reserved and never resolves, so this tests a failed name lookup.
    app->fwd_host = "no-such-host.invalid";
    EXPECT_FALSE(app->forward_adif(record).ok());
}

TEST_F(Forwarding, ALoggedQsoIsForwardedOnce) {
    app->fwd_enabled = true;
    app->fwd_skip_jtalert = false;  // a JTAlert stand-in of a test running beside this one must not matter
    LogEntry e;
    e.call = "QX7TR";
    e.band = "20 m";
    e.mode = "FT8";
    e.time_off = clock.now();
    app->commit_log(e);
    const auto got = logger.drain_raw();
    ASSERT_EQ(got.size(), 1u);
    // Compared with the entry as the log holds it, not with the local `e`, so the datagram must
    // match what was logged.
    EXPECT_EQ(text_of(got[0]), app->adif_record(app->log.back()));
}

// The mode is fixed when the application is created, so this test builds its own with a picture
// path. Forwarding is switched on to show that the mode outweighs the setting.
TEST(ForwardingScreenshot, NothingLeavesInScreenshotMode) {
    testing::TempHome home;
    testing::Headless gui;
    testing::UdpListener logger;
    auto app = KybApp::create(std::filesystem::path(home.root() / "shot.png"), [](int) {});
    app->fwd_enabled = true;
    app->fwd_port = logger.port();
    EXPECT_FALSE(app->forward_adif("<CALL:5>QX7TR <EOR>").ok());
    EXPECT_TRUE(logger.drain_raw().empty());
}

}  // namespace
}  // namespace kyb_wom::app
