// The Audio tab against real peers: a private PulseAudio server's devices (kyb_rx, kyb_tx), a VBAN sender
// written here from the packet format, and the jt9 decoder; and the Italian texts of bad input.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/bands.hpp"
#include "app/panel_support.hpp"
#include "app/windows/audio_logic.hpp"
#include "decoder/discovery_steps.hpp"
#include "support/pulse_suite.hpp"
#include "support/tone.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A UDP socket of this test on loopback.
struct Udp {
    // The object owns the descriptor and closes it when destroyed, which also gives up a bound
    // port. A copy would close it twice.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ~Udp() { ::close(fd); }
    // The zeroed address asks for port 0, so the system chooses one and getsockname reads it back.
    // Returns 0 if the bind fails.
    std::uint16_t bind_any_port() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    void send_to(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

// A free UDP port: bound once by the system's choice, then let go.
std::uint16_t free_port() { return Udp().bind_any_port(); }

// One VBAN audio packet: "VBAN", rate index (48 kHz is 3) with sub-protocol 0, samples per frame − 1,
// channels − 1, data type 1 (16-bit integers), the 16-byte stream name, the frame counter, the samples.
std::vector<std::uint8_t> vban_packet(const std::string& stream, std::uint32_t counter, std::size_t samples) {
    // The sample count is stored less one in a single byte, so a packet holds 1 to 256 samples;
    // 256 is stored as 255.
    std::vector<std::uint8_t> p = {'V', 'B', 'A', 'N', 3, static_cast<std::uint8_t>(samples - 1), 0, 1};
    // A shorter name is padded with zeros to 16 bytes, a longer one is cut.
    std::array<char, 16> name{};
    std::memcpy(name.data(), stream.data(), std::min(stream.size(), name.size()));
    p.insert(p.end(), name.begin(), name.end());
    // Lowest byte first: counter 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(counter >> (8 * i)));
    for (std::size_t i = 0; i < samples; ++i) {
        // A 1 kHz tone at 48 kHz, 48 samples to a cycle. The phase comes from the sample's place
        // in the whole stream, so packet 1 of 256 samples begins at sample 256 and joins packet 0
        // without a jump, provided all packets have the same size.
        const auto v =
            static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * double(counter * samples + i) / 48000.0));
        p.push_back(static_cast<std::uint8_t>(v & 0xff));
        p.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    }
    return p;
}

// Runs the whole application headless against the private PulseAudio server. Tests work the
// widgets by their ImGui ids and read the outcome from the application's fields and its current
// toast. Time is a test clock that moves only when a test advances it, so loops that wait for real
// sound must move both clocks.
class AudioTabPeers : public testing::PulseSuite {
protected:
    // Declared first, so it is in place before the application is created and outlives it.
    platform::ScopedTestClock clock{ENGINE_START};
    std::unique_ptr<testing::Headless> gui;
    testing::FakeFrame frame;
    std::unique_ptr<KybApp> app;

    void SetUp() override {
        PulseSuite::SetUp();
        // Settings saved by an earlier test must be gone before the application is created.
        fs::remove(home().base() / "settings.ini");
        gui = std::make_unique<testing::Headless>(1440.0f, 1800.0f);
        app = KybApp::create(std::nullopt, [](int) {});
        // Drops a message left from startup, so that toast_text() shows what the test itself
        // caused.
        app->current_toast.reset();
        frame_once();
    }
    void TearDown() override {
        // The application goes before the interface it draws on.
        app.reset();
        gui.reset();
        // LIGHT is global and would otherwise carry over into the next test.
        LIGHT = false;
    }
    void frame_once() { gui->frame(*app, frame); }
    // Frames for `seconds` of real time, the test clock following.
    void run_for(double seconds) {
        // Real time ends the loop because the sound server runs on it. Each round adds 0.03 s to
        // the test clock and sleeps for the same 30 ms.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            clock.advance(0.03);
            frame_once();
            std::this_thread::sleep_for(30ms);
        }
    }
    // The window has to be drawn before body() can find it by name, hence the frames after opening
    // it.
    void open_audio() {
        app->open_settings(1);
        settle_device_lists(*app);
        frame_once();
        frame_once();
    }
    // Computes the id of a widget in the settings window from its label parts. If the window is
    // not there, the test is marked failed and the id is 0.
    ImGuiID body(std::initializer_list<IdPart> parts) const {
        const ImGuiWindow* w = window_named("Impostazioni/");
        EXPECT_NE(w, nullptr);
        return w ? widget_id(w, parts) : 0;
    }
    void click(ImGuiID id) {
        // Asks ImGui to activate the widget as keyboard navigation would, so no mouse position is
        // needed. The request takes effect in the next frame, and only if the widget is drawn
        // there.
        GImGui->NavNextActivateId = id;
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_None;
        frame_once();
    }
    // Opens the transmit combo and picks the entry for `name` in it.
    void pick_output(const std::string& name) {
        // The click opens the combo, and one more frame lets its popup be drawn before it is
        // looked up.
        click(body({"##tx_device"}));
        frame_once();
        const ImGuiWindow* popup = window_named("##Combo_");
        ASSERT_NE(popup, nullptr) << "the list did not open";
        // An entry's id is built from its index and its name, so the second device, kyb_sparita,
        // has the parts 1 and "kyb_sparita". The index must come from the same list the combo
        // draws.
        const auto at = std::find(app->out_devices.begin(), app->out_devices.end(), name);
        ASSERT_NE(at, app->out_devices.end()) << name << " is not listed";
        click(widget_id(popup, {static_cast<int>(at - app->out_devices.begin()), name}));
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : std::string(); }
};

TEST_F(AudioTabPeers, TheTabListsThePulseDevicesAndATunePlaysOnThePickedOne) {
    open_audio();
    EXPECT_NE(std::find(app->in_devices.begin(), app->in_devices.end(), "kyb_rx"), app->in_devices.end());
    EXPECT_NE(std::find(app->out_devices.begin(), app->out_devices.end(), "kyb_tx"), app->out_devices.end());

    // An idle sink's monitor may deliver nothing for a while: the recording starts first.
    testing::PulseServer::Recorder recorder(server());
    ASSERT_TRUE(recorder.error().empty()) << recorder.error();
    pick_output("kyb_tx");
    EXPECT_EQ(app->tx_device, std::optional<std::string>("kyb_tx"));
    ASSERT_TRUE(app->audio_out) << toast_text();
    app->example_call.clear();  // the station tunes under the example call
    app->tune = true;
    run_for(1.0);
    // The first second gives the tone time to reach the recording; only samples after this count
    // are measured.
    const std::size_t from = recorder.count();
    run_for(1.0);
    recorder.wait_for(from + 24000, 3s);
    app->tune = false;
    frame_once();
    const std::vector<float> heard = recorder.stop();
    ASSERT_GE(heard.size(), from + 24000) << "half a second of the tune recorded";
    const std::span<const float> tail(heard.data() + from, 24000);
    const double tone = app->tx_freq + mode_info(app->mode).tune_offset;
    const double on = testing::level_at(tail, testing::kPulseSinkRate, tone);
    // The level 400 Hz away serves as the reference. Demanding twenty times as much at the tone
    // rules out noise spread over the spectrum: with 0.2 on the tone, the reference must stay
    // below 0.01.
    const double off = testing::level_at(tail, testing::kPulseSinkRate, tone + 400.0);
    EXPECT_GT(on, 0.01) << "the tune tone reaches the sink";
    EXPECT_GT(on, 20.0 * off);

    // The file is read only after more frames have run, which leaves the application time to save
    // the choice.
    run_for(2.5);
    EXPECT_NE(testing::read_text(home().base() / "settings.ini").find("tx_device=kyb_tx\n"), std::string::npos);

    // Picking the same entry again opens the output once more.
    app->current_toast.reset();
    pick_output("kyb_tx");
    EXPECT_TRUE(toast_text().starts_with("Uscita TX: ")) << toast_text();
}

TEST_F(AudioTabPeers, APlaybackDeviceGoneSinceTheListingIsSaidInItalian) {
    open_audio();
    // The listing made while the device was still there.
    app->device_lister.set_list([] { return DeviceLists{{"kyb_rx"}, {"kyb_tx", "kyb_sparita"}}; });
    // Set directly as well as through the lister, so the missing device is in the combo in the
    // next frame and a new listing still contains it.
    app->out_devices = {"kyb_tx", "kyb_sparita"};
    frame_once();
    pick_output("kyb_sparita");
    EXPECT_TRUE(toast_text().starts_with("Scheda audio TX non disponibile: ")) << toast_text();
    EXPECT_FALSE(app->audio_out);
}

TEST_F(AudioTabPeers, ANetworkSourceListensAndKeepsRunningWhileThePortIsEdited) {
    const std::uint16_t port = free_port();
    open_audio();
    app->vban_port = port;
    app->vban_stream = "Stream1";
    frame_once();
    click(body({"Ascolta dalla rete##vban"}));
    // The source is named by port and stream, for example VBAN:50123:Stream1.
    const std::string source = "VBAN:" + std::to_string(port) + ":Stream1";
    ASSERT_EQ(app->audio_device, std::optional<std::string>(source)) << toast_text();
    ASSERT_TRUE(app->capture);
    // The button now reads "In ascolto" and is disabled: a click on it changes nothing.
    const auto* running = &*app->capture;
    click(body({"In ascolto##vban"}));
    EXPECT_EQ(&*app->capture, running);

    Udp sender;
    // The counter runs on through both calls of send_for, so packet numbers and tone phase
    // continue without a gap.
    std::uint32_t counter = 0;
    auto send_for = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Six packets of 256 samples are 1536, which is 32 ms at 48 kHz and matches the clock
            // step and the sleep below. The name is sent in lower case, although Stream1 was
            // entered.
            for (int i = 0; i < 6; ++i) sender.send_to(port, vban_packet("stream1", counter++, 256));
            clock.advance(0.032);
            frame_once();
            std::this_thread::sleep_for(32ms);
        }
    };
    const auto ring_before = app->rx_ring.size();
    send_for(1.0);
    EXPECT_GT(app->rx_ring.size(), ring_before + 6000) << "samples of the stream arrive (its name in any case)";

    // Changes only the port in the settings; the capture opened above must go on with the old one.
    app->vban_port = static_cast<std::uint16_t>(port + 1);
    frame_once();
    EXPECT_NE(body({"Ascolta dalla rete##vban"}), 0u);
    EXPECT_EQ(app->audio_device, std::optional<std::string>(source)) << "the running capture is not touched";
    const auto ring_mid = app->rx_ring.size();
    send_for(0.6);
    EXPECT_GT(app->rx_ring.size(), ring_mid + 3000) << "and it still hears the old port";
}

TEST_F(AudioTabPeers, AVbanPortAnotherProgramHoldsIsSaidInItalian) {
    // Stays alive to the end of the test, so the port is still taken when the application tries to
    // open it.
    Udp holder;
    const std::uint16_t port = holder.bind_any_port();
    open_audio();
    app->vban_port = port;
    frame_once();
    click(body({"Ascolta dalla rete##vban"}));
    EXPECT_TRUE(toast_text().starts_with("Scheda audio non disponibile: ")) << toast_text();
    // A source that failed to open must not become the chosen device.
    EXPECT_NE(app->audio_device, std::optional<std::string>("VBAN:" + std::to_string(port)));
}

TEST_F(AudioTabPeers, TheDecoderSearchFindsJt9OrSaysItIsMissing) {
    open_audio();
    // The path and the earlier result are cleared, so what is found below comes from this click.
    app->jt9_path.clear();
    app->jt9_found.reset();
    click(body({"Cerca##jt9"}));
    ASSERT_TRUE(app->jt9_found) << "jt9 of the wsjtx package";
    const auto [found, green] = decoder_status(app->jt9_found);
    EXPECT_TRUE(found.starts_with("Trovato: ")) << found;
    EXPECT_EQ(green, GREEN());
    EXPECT_TRUE(fs::exists(*app->jt9_found));

    const fs::path empty = home().root() / "vuota";
    // The folders exist but hold no jt9, so the search has real places to look in and still comes
    // back empty.
    fs::create_directories(empty / "bin");
    decoder::SearchPlan plan;
    plan.file = "jt9";
    plan.jt9_roots = {{empty}, {empty / "bin", true}};
    // The plan is captured by value, so the stored function does not depend on this test's local
    // variable.
    app->jt9_search = [plan](std::string_view hint) { return decoder::find_jt9_in(hint, plan); };
    click(body({"Cerca##jt9"}));
    EXPECT_FALSE(app->jt9_found);
    EXPECT_EQ(decoder_status(app->jt9_found).second, RED());
}

TEST_F(AudioTabPeers, AnUnwritableDataFolderForANewInstanceIsSaidInItalian) {
    // A plain file where the instances' folder belongs: no folder can be made below it, whoever runs the test.
    testing::write_text(home().base() / "istanze", "");
    open_audio();
    app->new_instance_text = "rx 2";
    frame_once();
    click(body({"Crea e apri"}));
    EXPECT_TRUE(toast_text().starts_with("Istanza non aperta: ")) << toast_text();
    // Some cause must follow the fixed prefix.
    EXPECT_GT(toast_text().size(), std::string("Istanza non aperta: ").size());
    // The entry is cleared even though the instance could not be opened.
    EXPECT_TRUE(app->new_instance_text.empty());
    // Removed here because TearDown leaves it, and it would block instance folders in later tests.
    fs::remove(home().base() / "istanze");
}

}  // namespace
}  // namespace kyb_wom::app
