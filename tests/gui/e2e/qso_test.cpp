// The whole road of one QSO in the real program under X: the operator double-clicks a simulated station's
// CQ in the band-activity list with the mouse (xdotool), the periods run, the station answers, the QSO is
// logged, it shows in the log table, and the station log file holds it after the program has closed through
// its window's close request. FT2 keeps the periods short (3.75 s); the simulated band answers in FT2 too.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logbook/adif.hpp"
#include "platform/process.hpp"
#include "screen_reading.hpp"
#include "support/pulse_fixture.hpp"
#include "support/temp_home.hpp"
#include "x_display.hpp"

namespace kyb_wom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Picture;
using testing::Stripe;

constexpr double PERIOD = 3.75;  // FT2
// Decodes of the period that ended are in the list by then: the frame at the period boundary adds them.
constexpr double READ_AFTER_BOUNDARY = 0.35;
// A called station is given up once the list has shown nothing of it for this many periods: it transmits in
// every other one, so it has then been silent in two of its own.
constexpr std::uint64_t SILENT_PERIODS = 4;
constexpr double QSO_DEADLINE_S = 100.0;
constexpr int CLICK_TRIES = 4;

// Our station on the simulated band in FT2, logging without the confirm window, playing into the private
// PulseAudio sink; no network service and no clock check.
constexpr const char* SETTINGS =
    "mode=FT2\n"
    "prompt_log=false\n"
    "tx_device=kyb_tx\n"
    "audio_device=kyb_rx\n"
    "udp_enabled=false\n"
    "udp_jtalert=false\n"
    "clock_auto=false\n"
    "settings_ver=2\n";

double unix_now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }
std::uint64_t slot_now() { return static_cast<std::uint64_t>(std::floor(unix_now() / PERIOD)); }

// Sleeps until `offset` seconds into the next period; returns that period's number.
std::uint64_t wait_into_next_period(double offset) {
    const std::uint64_t next = slot_now() + 1;
    const double at = static_cast<double>(next) * PERIOD + offset;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, at - unix_now())));
    return next;
}

// Real pointer input: the pointer is warped into the window, the buttons go through the XTEST extension.
bool xdotool(const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = "xdotool";
    spec.args = args;
    auto run = platform::run_capture(spec, 10s);
    return run && run->exit_code == 0;
}
bool move_to(unsigned long window, int x, int y) {
    return xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
}
bool click(int times) { return xdotool({"click", "--repeat", std::to_string(times), "--delay", "90", "1"}); }

// The program with its combined output collected on a thread of its own.
class Program {
public:
    util::Status start(const platform::ProcessSpec& spec) {
        auto p = platform::Process::start(spec);
        if (!p) return util::Err{p.error()};
        process_ = std::make_unique<platform::Process>(std::move(*p));
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                auto n = process_->read_stdout(buf, sizeof buf);
                if (!n || *n == 0) return;
                std::lock_guard lock(mutex_);
                output_.append(buf, *n);
            }
        });
        return util::ok_status();
    }
    ~Program() {
        if (process_) process_->kill();
        if (reader_.joinable()) reader_.join();
    }
    std::optional<int> wait_for(std::chrono::milliseconds limit) { return process_->wait_for(limit); }
    long pid() const { return process_->id(); }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }

private:
    std::unique_ptr<platform::Process> process_;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

std::vector<logbook::Record> log_records(const fs::path& file) { return logbook::parse_adif(testing::read_text(file)); }
std::string field(const logbook::Record& r, const std::string& name) {
    const auto it = r.find(name);
    return it == r.end() ? std::string() : it->second;
}

struct EndToEndQso : ::testing::Test {
    testing::TempHome home;
    std::unique_ptr<testing::PulseServer> pulse;
    Program program;
    std::optional<testing::XDisplay> x;
    unsigned long window = 0;
    fs::path screens = fs::path(KYB_BINARY_DIR) / "screens";
    fs::path log_file = home.base() / "kyb-wom-log.adi";
    std::string progress;  // what happened on the way, shown when the test fails

    void SetUp() override {
        auto server = testing::PulseServer::start(home.root());
        ASSERT_TRUE(server) << server.error();
        pulse = std::move(*server);
        testing::write_text(home.base() / "settings.ini", SETTINGS);

        platform::ProcessSpec spec;
        spec.program = fs::path(KYB_BINARY_DIR) / "kyb-wom";
        spec.env = {{"KYB_DEMO_BAND", "1"}};
        spec.stderr_mode = platform::Stream::ToStdout;
        ASSERT_TRUE(program.start(spec));

        auto display = testing::XDisplay::open();
        ASSERT_TRUE(display) << display.error();
        x.emplace(std::move(*display));
        const auto found = testing::find_window(program.pid(), "^KYB-WOM ", 30.0);
        ASSERT_TRUE(found) << "no window of the program";
        window = *found;
    }

    void TearDown() override {
        if (!HasFailure()) return;
        std::printf("progress:\n%s\nlog file:\n%s\nprogram output (without the sound library's noise):\n",
                    progress.c_str(), testing::read_text(log_file).c_str());
        std::istringstream lines(program.output());
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("ALSA lib") && !line.starts_with("Cannot connect") && !line.starts_with("jack"))
                std::printf("%s\n", line.c_str());
    }

    Picture grab() {
        auto p = x->grab(window);
        if (!p) ADD_FAILURE() << "the window could not be read";
        return p ? std::move(*p) : Picture{};
    }
    void keep(const Picture& p, const std::string& name) {
        auto saved = testing::save_png(p, screens / ("e2e_" + name + ".png"));
        EXPECT_TRUE(saved) << saved.error();
    }
};

// The first row of the newest period in the band-activity list: below the lowest period separator in view.
int newest_period_top(const Picture& p, int list_x, int strip_top) {
    return testing::last_separator_y(p, list_x, strip_top + 20).value_or(strip_top + 20);
}

// Double-clicks the CQ of the strongest station of the newest period in the band-activity list (the newest CQ
// when the period has none); true once its row has turned into the partner's row, i.e. the engine took the
// click and is calling that station. Rows move only at a period boundary, so the row is looked at until
// shortly before the next one.
bool call_strong_cq(EndToEndQso& t, int list_x, int strip_top) {
    const std::uint64_t slot = slot_now();
    const Picture before = t.grab();
    const std::vector<Stripe> cqs = testing::stripes_at(before, testing::GREEN, list_x);
    if (cqs.empty()) return false;
    const int newest = newest_period_top(before, list_x, strip_top);
    Stripe row = cqs.back();
    int best = -1;
    for (const Stripe& s : cqs)
        if (s.mid_y > newest && testing::snr_rank(before, list_x, s.mid_y) > best) {
            best = testing::snr_rank(before, list_x, s.mid_y);
            row = s;
        }
    if (!move_to(t.window, list_x + 60, row.mid_y)) return false;
    std::this_thread::sleep_for(150ms);
    if (!click(2)) return false;
    // Away from the lists, so that no tooltip lies over them.
    std::this_thread::sleep_for(100ms);
    move_to(t.window, 700, 95);
    const double give_up = static_cast<double>(slot + 1) * PERIOD - 0.3;
    while (unix_now() < give_up) {
        const Picture after = t.grab();
        for (const Stripe& s : testing::stripes_at(after, testing::AMBER, list_x))
            if (std::abs(s.mid_y - row.mid_y) <= 2) {
                t.keep(after, "calling");
                return true;
            }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The station being called, if any: the parity of its periods, the last period in which the list showed a row
// of it, and whether it has answered us.
struct Calling {
    bool active = false;
    std::uint64_t parity = 0;
    std::uint64_t heard = 0;
    bool answered = false;

    // Takes in what the rows of the period before `slot` showed: rows addressed to us, and rows in the
    // partner's colour (its own, or a third station's addressed to it). Returns why the station is given up,
    // or nothing while it is still worth waiting for.
    std::optional<std::string> period_seen(std::uint64_t slot, std::size_t to_us, std::size_t partner_rows) {
        answered = answered || to_us > 0;
        const bool its_period = (slot - 1) % 2 == parity;
        if (its_period && (to_us > 0 || partner_rows > 0)) heard = slot;
        // In a period in which the station itself is silent, a row in its colour is another station calling
        // it: it works that one first, and a QSO of its own takes several periods.
        if (!its_period && partner_rows > 0 && !answered) return "it is working another station";
        if (slot - heard >= SILENT_PERIODS)
            return "it has been silent for " + std::to_string(slot - heard) + " periods";
        return std::nullopt;
    }
};

// Stripes of the colour in the rows of the newest period.
std::size_t newest_rows(const Picture& p, testing::Rgb colour, int list_x, int strip_top) {
    const int from = newest_period_top(p, list_x, strip_top);
    std::size_t n = 0;
    for (const Stripe& s : testing::stripes_at(p, colour, list_x))
        if (s.mid_y > from) ++n;
    return n;
}

TEST_F(EndToEndQso, DoubleClickOnASimulatedCqEndsInTheLogTableAndTheLogFile) {
    // The band-activity list and its title strip, from the first picture that shows CQ rows.
    std::optional<int> list_x;
    std::optional<int> strip_top;
    for (int k = 0; k < 10 && !(list_x && strip_top); ++k) {
        wait_into_next_period(READ_AFTER_BOUNDARY);
        const Picture p = grab();
        list_x = testing::activity_list_x(p);
        if (list_x) {
            const auto rows = testing::stripes_at(p, testing::GREEN, *list_x);
            strip_top = testing::title_strip_top(p, *list_x, rows.front().mid_y - 11);
        }
        if (k == 0) keep(p, "start");
    }
    ASSERT_TRUE(list_x) << "no CQ rows in the band-activity list";
    ASSERT_TRUE(strip_top) << "no title strip above the band-activity list";

    // Call CQs until one station works us and the QSO is in the log file. A station that has found another
    // caller first, or has ended its run of CQ calls, is left for the next one.
    const double deadline = unix_now() + QSO_DEADLINE_S;
    Calling calling;
    int stations_called = 0, clicks_missed = 0;
    Picture last;
    while (log_records(log_file).empty() && unix_now() < deadline) {
        const std::uint64_t slot = wait_into_next_period(READ_AFTER_BOUNDARY);
        const Picture p = grab();
        if (calling.active) {
            const std::size_t to_us = newest_rows(p, testing::RED, *list_x, *strip_top);
            const std::size_t partner = newest_rows(p, testing::AMBER, *list_x, *strip_top);
            if (to_us > 0 && !calling.answered) keep(p, "answered");
            progress += "period " + std::to_string(slot % 1000) + ": " + std::to_string(to_us) + " to us, " +
                        std::to_string(partner) + " in the partner's colour\n";
            last = p;
            if (const auto why = calling.period_seen(slot, to_us, partner)) {
                progress += "called another station: " + *why + "\n";
                calling.active = false;
                keep(p, "gave_up_" + std::to_string(stations_called));
            }
        }
        if (calling.active || !log_records(log_file).empty()) continue;
        if (!call_strong_cq(*this, *list_x, *strip_top)) {
            ASSERT_LT(++clicks_missed, CLICK_TRIES) << "the double click never reached the engine";
            continue;
        }
        ++stations_called;
        // The clicked CQ is a row of the period before this one, which is therefore one of the station's.
        calling = Calling{true, (slot - 1) % 2, slot, false};
    }
    const std::vector<logbook::Record> logged = log_records(log_file);
    if (logged.empty() && last.width > 0) keep(last, "no_qso");
    ASSERT_FALSE(logged.empty()) << "no QSO logged before the deadline; stations called: " << stations_called;
    std::printf("stations called: %d, missed clicks: %d\n", stations_called, clicks_missed);

    // The log table, reached through the activity card's log tab.
    wait_into_next_period(READ_AFTER_BOUNDARY);
    const Picture band = grab();
    keep(band, "logged");
    const auto tab = testing::log_tab_point(band, *list_x, *strip_top);
    ASSERT_TRUE(tab) << "no log tab beside the band tab";
    // The first row's call, in the accent colour, in the call column right below the header strip.
    const auto call_pixels = [&](const Picture& p) {
        return testing::count_colour(p, testing::ACCENT, 40, *list_x + 130, *strip_top + 20, *list_x + 240,
                                     *strip_top + 50);
    };
    Picture table;
    for (int k = 0; k < 2 && (table.width == 0 || !testing::stripes_at(table, testing::GREEN, *list_x).empty()); ++k) {
        ASSERT_TRUE(move_to(window, tab->first, tab->second));
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(click(1));
        std::this_thread::sleep_for(100ms);
        move_to(window, 700, 95);
        for (int look = 0; look < 10; ++look) {
            std::this_thread::sleep_for(150ms);
            table = grab();
            if (testing::stripes_at(table, testing::GREEN, *list_x).empty() && call_pixels(table) > 20) break;
        }
    }
    keep(table, "log_table");
    EXPECT_TRUE(testing::stripes_at(table, testing::GREEN, *list_x).empty()) << "the band list is still shown";
    EXPECT_GT(call_pixels(table), 20) << "no call in the first row of the log table";

    // The window's close request ends the program through its normal exit, which saves the log once more.
    ASSERT_TRUE(x->request_close(window));
    const auto code = program.wait_for(20s);
    ASSERT_TRUE(code) << "the program did not close";
    EXPECT_EQ(*code, 0);

    // Everything logged while the program ran is in the file it left behind, each QSO once.
    const std::vector<logbook::Record> saved = log_records(log_file);
    ASSERT_GE(saved.size(), logged.size());
    EXPECT_EQ(field(saved.front(), "CALL"), field(logged.front(), "CALL"));
    std::set<std::string> calls;
    for (const logbook::Record& r : saved) {
        const std::string call = field(r, "CALL");
        EXPECT_FALSE(call.empty());
        EXPECT_TRUE(calls.insert(call).second) << call << " logged twice";
        EXPECT_EQ(field(r, "MODE"), "MFSK") << call;
        EXPECT_EQ(field(r, "SUBMODE"), "FT2") << call;
        EXPECT_EQ(field(r, "BAND"), "20m") << call;
        EXPECT_EQ(field(r, "GRIDSQUARE").size(), 4u) << call << ": the locator of its CQ";
        EXPECT_FALSE(field(r, "RST_SENT").empty()) << call;
        EXPECT_FALSE(field(r, "RST_RCVD").empty()) << call << ": the report it sent us";
        EXPECT_EQ(field(r, "STATION_CALLSIGN"), "Q1KMN") << call;
    }
    std::printf("logged: %s\n", testing::read_text(log_file).c_str());
}

}  // namespace
}  // namespace kyb_wom
