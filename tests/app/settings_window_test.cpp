// The settings window driven headless: how it opens (and which ways read the sound devices), the tab bar, the
// Station tab's edits and the Audio tab's network-audio and decoder rows.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/windows/audio_logic.hpp"
#include "app/windows/settings_tabs.hpp"
#include "panel_support.hpp"

namespace kyb_wom::app {
namespace {

// Each window test opens the settings on one tab, sends clicks and typed text to widgets found by
// their ImGui id, then reads the result in the application's fields. The fixture swaps the sound
// device lister for a counting one, so a test can tell which actions caused a listing. The
// AudioLogic tests at the end need no window: they call the functions behind the texts, limits and
// instance names directly.
struct SettingsWindow : PanelTest {
    CountingLister lister;

    // The device lists are settled before the counting lister goes in, so a listing left over from
    // the base set-up is not counted.
    void SetUp() override {
        PanelTest::SetUp();
        settle_device_lists(*app);
        app->device_lister.set_list(lister.fn());
    }
    // A widget inside the body of the selected tab.
    ImGuiID body(std::initializer_list<IdPart> parts) const { return in_window("Impostazioni/", parts); }
    // ImGui hashes the whole label including the part after ##, so the suffix belongs to the id.
    // The tab bar sits in the window itself, while the widgets of a tab are in its child,
    // "Impostazioni/".
    ImGuiID tab_button(std::size_t i) const {
        return in_window("Impostazioni", {std::string(SETTINGS_TABS[i].label) + "##tab"});
    }
    // Settling first lets a listing under way finish before the count is read. The count runs on
    // through a test and is not reset, so expectations are totals.
    int listings() {
        settle_device_lists(*app);
        return *lister.count;
    }
    // The request is followed by two frames so that the window is drawn and laid out before
    // widgets are looked up in it.
    void open_on(std::uint8_t tab) {
        app->open_settings(tab);
        frame_once();
        frame_once();
    }
};

TEST_F(SettingsWindow, TheWordsOfTheTabVariable) {
    // The words match case for case: "audio" gives tab 1, but "Audio" falls back to 0, the Station
    // tab, like an unknown or empty word.
    struct Case {
        const char* word;
        std::uint8_t tab;
    } cases[] = {{"cloudlog", 4}, {"audio", 1}, {"log", 5}, {"udp", 3}, {"Audio", 0}, {"", 0}, {"stazione", 0}};
    for (const Case& c : cases) EXPECT_EQ(settings_tab_of(c.word), c.tab) << c.word;
}

TEST_F(SettingsWindow, OnlyTheWaysThatShowTheAudioTabReadTheDevices) {
    open_on(0);
    EXPECT_EQ(listings(), 0) << "the station tab reads nothing";
    click(in_window("##header/content_", {"##settings"}));  // closes
    EXPECT_FALSE(app->show_settings);
    // The tab is changed while the window is closed, so the next click on the header button
    // reopens it on Audio and has to ask for the devices itself.
    app->settings_tab = 1;
    click(in_window("##header/content_", {"##settings"}));
    EXPECT_TRUE(app->show_settings);
    EXPECT_EQ(listings(), 1) << "the header button reopening on Audio";
    EXPECT_EQ(app->out_devices, std::vector<std::string>{"Uscita contata"});
    click(in_window("##header/content_", {"##station"}));
    EXPECT_EQ(app->settings_tab, 0u);
    EXPECT_EQ(listings(), 1) << "the station pill reads nothing";
    // Two requests that come before a listing has begun are served by that one listing, so each click is
    // counted once its listing is done.
    click(tab_button(1));
    EXPECT_EQ(listings(), 2) << "a click on the Audio tab";
    click(tab_button(1));
    EXPECT_EQ(listings(), 3) << "and one on it while it is selected";
    click(tab_button(2));
    EXPECT_EQ(listings(), 3);
}

TEST_F(SettingsWindow, AClickOnAudioDoesNotWaitForTheListing) {
    // The lister spins until this flag is set, further down. If the listing ran inside the frame,
    // the click on the tab would never return. The checks in between are EXPECT, not ASSERT, so a
    // failure still reaches the release and does not leave the lister spinning on a local that is
    // gone.
    std::atomic<bool> release{false};
    app->device_lister.set_list([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return DeviceLists{{"nuovo"}, {"nuova"}};
    });
    app->out_devices = {"vecchia"};
    open_on(0);
    click(tab_button(1));
    EXPECT_EQ(app->settings_tab, 1u);
    EXPECT_EQ(app->out_devices, std::vector<std::string>{"vecchia"}) << "the last list is drawn meanwhile";
    release = true;
    settle_device_lists(*app);
    EXPECT_EQ(app->out_devices, std::vector<std::string>{"nuova"});
}

TEST_F(SettingsWindow, CallAndLocatorAreUpperCasedAndTheMessagesFollowInTheSameFrame) {
    open_on(0);
    type(body({"##my_call"}), "iu2abc ");
    EXPECT_EQ(app->my_call, "IU2ABC ") << "the trailing blank stays";
    // Message 5 is the CQ, which carries both the own call and the locator, so both edits show
    // there. No extra frame is drawn between typing and this check.
    EXPECT_NE(app->tx_msgs[5].find("IU2ABC"), std::string::npos) << app->tx_msgs[5];
    type(body({"##my_grid"}), "jn45");
    EXPECT_EQ(app->my_grid, "JN45");
    EXPECT_NE(app->tx_msgs[5].find("JN45"), std::string::npos) << app->tx_msgs[5];
}

TEST_F(SettingsWindow, TypedValuesStayInsideTheirRanges) {
    open_on(0);
    struct Case {
        const char* id;
        const char* typed;
        // A pointer to member lets one loop check different fields. They are unsigned, so a
        // negative entry has to be limited before it is stored: -3 converted as it is would become
        // 4294967293, not 0.
        std::uint32_t KybApp::*field;
        std::uint32_t expected;
    } cases[] = {{"##tx_watchdog_min", "150", &KybApp::tx_watchdog_min, 99},
                 {"##tx_watchdog_min", "-3", &KybApp::tx_watchdog_min, 0},
                 {"##tx_power_w", "5000", &KybApp::tx_power_w, 2000},
                 {"##tx_power_w", "-1", &KybApp::tx_power_w, 0}};
    for (const Case& c : cases) {
        type(body({c.id}), c.typed);
        leave_field();
        EXPECT_EQ((*app).*c.field, c.expected) << c.id << " " << c.typed;
    }
}

TEST_F(SettingsWindow, TheLightLookRestylesTheNextFrameAndIsSaved) {
    open_on(0);
    click(body({"☀  Chiaro##light"}));
    EXPECT_TRUE(app->theme);
    frame_once();
    EXPECT_TRUE(LIGHT);
    // The settings are checked for changes every 2 s, so 2.5 s of frames are enough for the
    // autosave to write the file.
    frames_until(clock.now() + 2.5);
    EXPECT_NE(testing::read_text(home.base() / "settings.ini").find("theme=light"), std::string::npos);
}

TEST_F(SettingsWindow, TheNetworkAudioButtonFollowsTheSourceText) {
    open_on(1);
    // The blanks around the name must not count: "  Stream1 " with port 6980 still matches the
    // source "VBAN:6980:Stream1", so the button shows that it is listening.
    app->vban_stream = "  Stream1 ";
    app->audio_source = 1;
    app->audio_device = "VBAN:6980:Stream1";
    frame_once();
    const ImGuiID listening = body({"In ascolto##vban"});
    click(listening);
    EXPECT_EQ(app->audio_device, "VBAN:6980:Stream1") << "the disabled button does nothing";
    // With another port the source text no longer matches, so the button changes its label. The
    // label is part of the id, which is why the button is looked up again under its new text.
    app->vban_port = 6981;
    frame_once();
    click(body({"Ascolta dalla rete##vban"}));
    EXPECT_EQ(app->audio_device, "VBAN:6981:Stream1");
}

TEST_F(SettingsWindow, TheStreamNameFieldTakesSixteenBytes) {
    open_on(1);
    type(body({"##vban_stream"}), "abcdefghijklmnopqrstu");
    // Of the 21 letters typed, the first 16 stay.
    EXPECT_EQ(app->vban_stream, "abcdefghijklmnop");
    // An active field keeps its own edit buffer, so it is left before the state is cleared from
    // outside.
    leave_field();
    app->vban_stream.clear();
    frame_once();
    type(body({"##vban_stream"}), "àààààààààà");  // two bytes each
    // Ten letters of two bytes make 20 bytes; eight of them fill the 16 exactly.
    EXPECT_EQ(app->vban_stream, "àààààààà");
}

TEST_F(SettingsWindow, LeavingTheDecoderFieldSearchesAgainEvenUnchanged) {
    open_on(1);
    // The marker is a value no search returns. The check asks only that it is gone, so the test
    // holds on a machine with a decoder and on one without.
    app->jt9_found = "non/questo";
    type(body({"##jt9_path"}), "");
    type(body({"##vban_stream"}), "");  // the decoder field loses the keyboard to another one
    EXPECT_NE(app->jt9_found, std::optional<std::string>("non/questo"));
}

TEST(AudioLogic, TextsAndLimits) {
    // Here the operator's own system is not Windows: its texts name the system and its decoder as they are.
    EXPECT_EQ(tx_face(std::nullopt), "Predefinita del sistema");
    EXPECT_EQ(decoder_status(std::nullopt).first, "jt9 non trovato: installa WSJT-X o indica dove si trova jt9");
    const std::string long_name = "Altoparlanti (USB Audio CODEC) - uscita 2";
    const std::string face = tx_face(long_name);
    // The name has 41 characters. The first 34 end at "- u", and the ellipsis follows them.
    EXPECT_EQ(face, long_name.substr(0, 34) + "…");
    EXPECT_EQ(tx_face("Scheda corta"), "Scheda corta");

    EXPECT_NE(vban_help_text("192.168.1.20", 6980).find("a 192.168.1.20, porta 6980."), std::string::npos);
    EXPECT_NE(vban_help_text(std::nullopt, 6981).find("a l'indirizzo di questo PC, porta 6981."), std::string::npos);

    EXPECT_EQ(whole_chars_within("abc", 16), 3u);
    // Fifteen letters plus a two-byte è make 17 bytes. The limit of 16 falls inside the è, so the
    // result steps back to 15.
    EXPECT_EQ(whole_chars_within("aaaaaaaaaaaaaaaè", 16), 15u) << "a cut through a character keeps it out";
}

TEST(AudioLogic, InstanceRowsAndTheNewInstanceButton) {
    const std::vector<std::string> further = {"RX2", "RX3"};
    EXPECT_EQ(instance_rows("", further), further) << "the main instance lists only the further ones";
    // Seen from RX2, the empty name stands for the main instance and comes first, and RX2 itself
    // is left out.
    EXPECT_EQ(instance_rows("RX2", further), (std::vector<std::string>{"", "RX3"}));
    EXPECT_EQ(instance_label(""), "Principale");
    EXPECT_EQ(instance_line(""), "Questa è l'istanza principale.");
    EXPECT_EQ(instance_line("RX2"), "Questa è l'istanza RX2: impostazioni e registro sono suoi.");

    EXPECT_EQ(creatable_instance("rx 2", ""), std::optional<std::string>("RX-2"));
    EXPECT_EQ(creatable_instance("rx2", "RX2"), std::nullopt) << "the running instance's own name";
    EXPECT_EQ(creatable_instance("???", ""), std::nullopt);
}

}  // namespace
}  // namespace kyb_wom::app
