// A JTAlert stand-in, run as "JTAlertV2.exe" from a folder of its own, finds the station the way JTAlert does:
// a process named wsjtx (the station's real companion copy), the rig name on its command line, that rig's
// WSJT-X settings file and the UDP server and port in it. It hears the station's Heartbeat, Status and Decodes,
// colours a caller, answers it and halts the transmission, then hears the logged QSO. Meanwhile the station
// forwards no QSO to the logging program; once the stand-in has ended it does, and an independent ADIF reader
// reads both the Logged ADIF text and the forwarded datagram.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/engine_support.hpp"
#include "platform/process.hpp"
#include "platform/process_wait.hpp"
#include "support/shell_script.hpp"
#include "support/udp_listener.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Written in Python so that it shares no code with the station: its own reading and writing of the protocol.
constexpr const char* STAND_IN = R"(#!/usr/bin/python3
import os, socket, struct, sys, time

MAGIC = 0xadbccbda

def utf8(s):
    b = s.encode('utf-8')
    return struct.pack('>I', len(b)) + b

def header(kind, ident):
    return struct.pack('>III', MAGIC, 3, kind) + utf8(ident)

def colour(r, g, b):
    return struct.pack('>bHHHHH', 1, 0xffff, r * 257, g * 257, b * 257, 0)

class Reader:
    def __init__(self, data):
        self.d, self.p = data, 0
    def take(self, fmt):
        v = struct.unpack_from(fmt, self.d, self.p)[0]
        self.p += struct.calcsize(fmt)
        return v
    def utf8(self):
        n = self.take('>I')
        if n == 0xffffffff:
            return ''
        s = self.d[self.p:self.p + n].decode('utf-8')
        self.p += n
        return s

def say(*words):
    print(*words, flush=True)

# JTAlert sees the programs of its own session: stations run by others on this machine (under other homes)
# are not its.
def find_station():
    home = os.path.realpath(os.environ['HOME']) + '/'
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            image = os.readlink(f'/proc/{pid}/exe')
            args = open(f'/proc/{pid}/cmdline', 'rb').read().split(b'\0')
        except OSError:
            continue
        if os.path.basename(image).lower().removesuffix('.exe') != 'wsjtx' or not image.startswith(home):
            continue
        for a in args:
            if a.startswith(b'--rig-name='):
                return pid, a[len(b'--rig-name='):].decode('utf-8')
    return None

station = None
for _ in range(100):
    station = find_station()
    if station:
        break
    time.sleep(0.1)
if not station:
    say('no station')
    sys.exit(2)
pid, rig = station
name = 'WSJT-X - ' + rig
values = {}
with open(os.path.join(os.environ['LOCALAPPDATA'], name, name + '.ini'), encoding='utf-8') as ini:
    for line in ini:
        key, sep, value = line.rstrip('\r\n').partition('=')
        if sep:
            values[key] = value
host, port = values['UDPServer'], int(values['UDPServerPort'])
say('found', pid, rig, f'{host}:{port}')

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((host, port))
sock.settimeout(0.5)
say('listening')

peer, ident, call, halt_sent = None, None, None, False
deadline = time.time() + 60
while time.time() < deadline:
    try:
        data, addr = sock.recvfrom(65536)
    except socket.timeout:
        continue
    r = Reader(data)
    if r.take('>I') != MAGIC:
        continue
    r.take('>I')
    kind = r.take('>I')
    sid = r.utf8()
    if kind == 0:
        r.take('>I')
        peer, ident = addr, sid
        say('heartbeat', sid, '|', r.utf8())
    elif kind == 1:
        r.take('>Q')
        r.utf8()
        dx = r.utf8()
        r.utf8()
        r.utf8()
        tx = r.take('>?')
        say('status', f'dx={dx}', f'tx={int(tx)}')
        if peer and call and dx == call and tx and not halt_sent:
            sock.sendto(header(8, ident) + struct.pack('>?', False), peer)
            halt_sent = True
            say('halt sent')
        elif halt_sent and not tx:
            say('halted')
    elif kind == 2:
        r.take('>?')
        t, snr, dt, df = r.take('>I'), r.take('>i'), r.take('>d'), r.take('>I')
        mode, message, low = r.utf8(), r.utf8(), r.take('>?')
        say('decode', message)
        if peer and call is None and message.startswith('CQ '):
            call = message.split()[1]
            sock.sendto(header(13, ident) + utf8(call) + colour(255, 0, 0) + colour(255, 255, 255) +
                        struct.pack('>?', True), peer)
            sock.sendto(header(4, ident) + struct.pack('>Iid', t, snr, dt) + struct.pack('>I', df) + utf8(mode) +
                        utf8(message) + struct.pack('>?B', low, 0), peer)
            say('replied', call)
    elif kind == 5:
        r.take('>q')
        r.take('>I')
        if r.take('>B') == 2:
            r.take('>i')
        say('logged', r.utf8())
    elif kind == 12:
        with open(sys.argv[1], 'w', encoding='utf-8') as out:
            out.write(r.utf8())
        say('adif')
        sys.exit(0)
say('timed out')
sys.exit(1)
)";

// The stand-in's output, line by line as it comes.
class StandIn {
public:
    // Starts the script and collects its output on a thread. If the start fails, the object stays
    // usable but empty: has() finds nothing and wait() returns no value.
    StandIn(const fs::path& exe, const fs::path& adif_out) {
        platform::ProcessSpec launch;
        launch.program = exe;
        launch.args = {adif_out.string()};
        // Python writes its tracebacks to stderr; merged into stdout, they appear in the
        // transcript of a failed check.
        launch.stderr_mode = platform::Stream::ToStdout;
        auto started = platform::Process::start(launch);
        if (!started) {
            ADD_FAILURE() << "the stand-in (/usr/bin/python3) cannot be started: " << started.error();
            return;
        }
        // The process must be in its place before the thread starts, because the thread reads
        // through proc_.
        proc_.emplace(std::move(*started));
        reader_ = std::thread([this] {
            platform::LineReader lines([this](char* b, std::size_t n) { return proc_->read_stdout(b, n); });
            // The read blocks outside the lock, which is held just long enough to add one line.
            // The test can therefore search the lines while the thread waits for more.
            while (auto line = lines.next()) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(*line));
            }
        });
    }
    ~StandIn() {
        // Killing comes first: it closes the script's end of the pipe, so the blocked read ends
        // and the join returns. Joining first could wait until the script reaches its own
        // deadline.
        if (proc_) proc_->kill();
        if (reader_.joinable()) reader_.join();
    }
    // Searches every line so far, so a line stays found after later ones arrive. A match says that
    // something was heard, not that it is the latest state.
    bool has(const std::string& part) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string transcript() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& l : lines_) out += l + "\n";
        return out;
    }
    long pid() const { return proc_ ? proc_->id() : 0; }
    // The empty result for a process that was never started does not equal 0, so a check for exit
    // code 0 fails then too.
    std::optional<int> wait() { return proc_ ? proc_->wait_for(10s) : std::nullopt; }

private:
    std::optional<platform::Process> proc_;
    std::thread reader_;
    // Guards lines_, which the reader thread fills while the test reads it; mutable so that the
    // const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

using Fields = std::map<std::string, std::string>;

// The records of an ADIF text as adif-parser-ts reads them.
std::vector<Fields> read_adif(const fs::path& file) {
    const fs::path peer = fs::path(KYB_SOURCE_DIR) / "tests/peers/adif";
    EXPECT_TRUE(fs::exists(peer / "node_modules/adif-parser-ts"))
        << "run scripts/install-deps (npm ci in " << peer << ")";
    platform::ProcessSpec launch;
    launch.program = "node";
    launch.args = {(peer / "read.mjs").string(), file.string()};
    launch.stderr_mode = platform::Stream::Pipe;
    auto run = platform::run_capture(launch, std::chrono::seconds(30));
    EXPECT_TRUE(run) << (run ? "" : run.error());
    // A failed run or a non-zero exit is reported and gives an empty list. Callers assert the size
    // before they take the first record.
    if (!run || run->exit_code != 0) {
        ADD_FAILURE() << (run ? run->err : std::string());
        return {};
    }
    std::vector<Fields> out;
    const auto json = nlohmann::json::parse(run->out);
    for (const auto& r : json["records"]) out.push_back(r.get<Fields>());
    return out;
}

// Runs the station beside a real companion process and a real script. Two clocks matter here: the
// processes live in real time, while the station follows the test clock that the frame helpers
// move.
struct JtalertStandIn : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        // The real program is copied as the companion, so the stand-in finds a real wsjtx process.
        jtalert::set_copy_source(fs::path(KYB_BINARY_DIR) / "kyb-wom");
        ::setenv("LOCALAPPDATA", (home.root() / "Local").c_str(), 1);
        app->companion_failed_at.reset();
    }
    void TearDown() override {
        // The app goes first, while the copy source and the variable it ran with are still in
        // place.
        app.reset();
        jtalert::set_copy_source(fs::path());
        ::unsetenv("LOCALAPPDATA");
        EngineTest::TearDown();
    }
    // Real frames: the stand-in answers in real time; the test clock goes `speed` times as fast.
    void frames_for(double seconds, double speed = 1.0) {
        // Real time ends the loop; the test clock moves by a fixed 0.02 s times the speed for each
        // frame. At speed 20 that is 0.4 s a frame, so 15 s of station time pass in 38 frames,
        // under a second of real time if frames are quick.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            clock.advance(0.02 * speed);
            gui.frame(*app, frame);
        }
    }
    bool frames_until_heard(const StandIn& jt, const std::string& part, double speed = 1.0) {
        // Gives up after 300 slices of 0.05 s, at least 15 s of real time. A line already heard
        // returns at once without running a frame, and the last look catches one that came during
        // the final slice.
        for (int i = 0; i < 300 && !jt.has(part); ++i) frames_for(0.05, speed);
        return jt.has(part);
    }
    // Both times come from the test clock at the moment of the call, so a QSO built after the
    // clock has moved carries the later time.
    LogEntry qso(const std::string& call) const {
        LogEntry e;
        e.call = call;
        e.grid = "JO62";
        e.mode = "FT8";
        e.band = "20 m";
        e.freq_mhz = 14.0755;
        e.time_on = clock.now() - 60.0;
        e.time_off = clock.now();
        e.rst_sent = "-07";
        e.rst_rcvd = "-10";
        return e;
    }
};

TEST_F(JtalertStandIn, FindsTheStationSteersItAndHearsTheLoggedQsoWhileForwardingWaits) {
    ASSERT_TRUE(fs::exists("/usr/bin/python3")) << "the stand-in needs /usr/bin/python3 (Debian package python3)";
    testing::UdpListener logger;
    app->fwd_enabled = true;  // with "skip while JTAlert runs", the default
    app->fwd_port = logger.port();
    app->my_call = "Q1KMN";
    app->example_call.clear();  // the example call is this station's own
    app->my_grid = "JN35";
    // A port free now, for the stand-in to take.
    const std::uint16_t port = platform::UdpSocket::bind("127.0.0.1", 0).value().local_port();
    app->udp_config.port = port;
    // The port must be set before this call. The companion has to be running before the script
    // starts, since the script looks for its process and gives up after about 10 s.
    app->udp_apply();
    ASSERT_TRUE(app->udp);
    ASSERT_TRUE(app->companion) << app->jtalert_status;

    const fs::path exe = testing::shell_script(home.root() / "HamApps" / "JTAlert" / "JTAlertV2.exe", "");
    // Overwriting an existing file keeps its mode, so the script stays executable as shell_script
    // made it. The temporary stream is closed at the end of the statement, before the file is run.
    std::ofstream(exe) << STAND_IN;
    const fs::path adif_text = home.root() / "logged.adi";
    StandIn jt(exe, adif_text);
    // UDP keeps nothing for a socket that is not yet bound, so wait for this line before relying
    // on any message.
    ASSERT_TRUE(frames_until_heard(jt, "listening")) << jt.transcript();
    EXPECT_TRUE(jt.has("found " + std::to_string(app->companion->pid()) + " KYB-WOM 127.0.0.1:" + std::to_string(port)))
        << jt.transcript();

    // The next Heartbeat comes within 15 s of the station's time.
    ASSERT_TRUE(frames_until_heard(jt, "heartbeat", 20.0)) << jt.transcript();
    EXPECT_TRUE(jt.has("heartbeat WSJT-X - KYB-WOM | 2.7.0")) << jt.transcript();
    EXPECT_TRUE(frames_until_heard(jt, "status dx= tx=0")) << jt.transcript();

    app->add_decodes({sim::Decode{"080000", "CQ QX7TR JO62", START_SLOT, -7, 0.2f, 1200.0f, false}}, START_SLOT, false);
    ASSERT_TRUE(frames_until_heard(jt, "replied QX7TR")) << jt.transcript();
    // Printed only when a Status without transmission follows the halt request, and that request
    // is sent only after a Status with dx=QX7TR and tx=1. The check below can therefore look back
    // for that earlier line.
    ASSERT_TRUE(frames_until_heard(jt, "halted")) << jt.transcript();
    EXPECT_TRUE(jt.has("status dx=QX7TR tx=1")) << jt.transcript();
    EXPECT_EQ(app->dx_call, "QX7TR");
    EXPECT_FALSE(app->tx_enabled);
    ASSERT_TRUE(app->highlights.count("QX7TR"));
    EXPECT_TRUE(app->highlights["QX7TR"].first) << "the background colour";
    EXPECT_EQ(app->udp->stats().refused, 0u);

    // Must hold before the QSO is logged; otherwise the empty logger further down would prove
    // nothing about forwarding being held back.
    ASSERT_TRUE(app->jtalert_open(true)) << "the stand-in is seen as JTAlert";
    app->log_draft.reset();
    app->commit_log(qso("QX7TR"));
    // The script prints this after it has written and closed the file, so the text can be read
    // from here on.
    ASSERT_TRUE(frames_until_heard(jt, "adif")) << jt.transcript();
    EXPECT_TRUE(jt.has("logged QX7TR")) << jt.transcript();
    // Exit code 0 is given only after the ADIF text has arrived; finding no station gives 2 and
    // running out of time gives 1. The process must also be gone before the station looks for
    // JTAlert again.
    EXPECT_EQ(jt.wait(), 0) << jt.transcript();
    EXPECT_TRUE(logger.drain_raw().empty()) << "JTAlert logs the QSO; the station forwards nothing meanwhile";

    clock.advance(5.1);  // the answer about JTAlert is kept 5 s
    app->commit_log(qso("QY8AB"));
    const auto forwarded = logger.drain_raw();
    ASSERT_EQ(forwarded.size(), 1u) << "once JTAlert has ended, the station forwards";
    const fs::path datagram = home.root() / "forwarded.adi";
    // Binary mode keeps the datagram's bytes unchanged, and the temporary stream closes the file
    // before node opens it.
    std::ofstream(datagram, std::ios::binary)
        .write(reinterpret_cast<const char*>(forwarded[0].data()), static_cast<std::streamsize>(forwarded[0].size()));

    const auto logged = read_adif(adif_text);
    ASSERT_EQ(logged.size(), 1u) << testing::read_text(adif_text);
    const auto sent = read_adif(datagram);
    ASSERT_EQ(sent.size(), 1u) << testing::read_text(datagram);
    // Both QSOs come from qso() and differ only in call and time, so one set of checks serves both
    // routes. The log's "20 m" must read "20m" in ADIF, and the station's own call and grid come
    // from the app's settings, not from the entry. A missing field makes at() throw, which fails
    // the test.
    for (const auto& [record, call] : {std::pair{logged[0], "QX7TR"}, std::pair{sent[0], "QY8AB"}}) {
        EXPECT_EQ(record.at("CALL"), call);
        EXPECT_EQ(record.at("GRIDSQUARE"), "JO62");
        EXPECT_EQ(record.at("MODE"), "FT8");
        EXPECT_EQ(record.at("BAND"), "20m");
        EXPECT_EQ(record.at("RST_SENT"), "-07");
        EXPECT_EQ(record.at("STATION_CALLSIGN"), "Q1KMN");
        EXPECT_EQ(record.at("MY_GRIDSQUARE"), "JN35");
    }
}

}  // namespace
}  // namespace kyb_wom::app
