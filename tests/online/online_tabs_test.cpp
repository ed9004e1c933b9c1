// The Cloudlog tab and the PSK Reporter section: their texts as tables, and their buttons in a headless host
// window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <thread>

#include "app/engine_support.hpp"
#include "app/windows/online_tabs_logic.hpp"

namespace kyb_wom::app {
namespace {

using cloudlog::StationProfile;

// The three functions turn the profile list and the chosen ID into screen text. The tests run them
// with an empty list too, as it stands before any profile has been loaded.
TEST(OnlineTabs, ProfileTexts) {
    // The two profiles differ in every optional part: the first is active, the second is not and
    // has no locator.
    const std::vector<StationProfile> list = {{"1", "Casa", "Q1KMN", "JN61", true},
                                              {"2", "Portatile", "Q1KMN/P", "", false}};
    // While the list is empty only the ID and the call passed in are known, so an empty call
    // leaves the bare ID.
    EXPECT_EQ(profile_face({}, "1", ""), "ID 1");
    EXPECT_EQ(profile_face({}, "4", "Q1KMN"), "4 · Q1KMN");
    // Once the list holds the ID, its name and call win over the call passed in: "X" does not
    // appear.
    EXPECT_EQ(profile_face(list, "2", "X"), "2 · Portatile (Q1KMN/P)");
    EXPECT_EQ(profile_entry(list[0]), "1 · Casa  (Q1KMN, attivo)");
    EXPECT_EQ(profile_entry(list[1]), "2 · Portatile  (Q1KMN/P)");
    // With no list there is nothing to check the ID against, so there is no warning; it comes only
    // when a filled list lacks the ID.
    EXPECT_FALSE(unknown_profile_line({}, "9"));
    EXPECT_FALSE(unknown_profile_line(list, "2"));
    EXPECT_EQ(unknown_profile_line(list, "9"),
              "L'ID profilo 9 non esiste in questo Cloudlog: scegline uno dall'elenco.");
}

TEST(OnlineTabs, CallWarningComparesWithTheOwnCallTrimmedAndUpperCased) {
    EXPECT_FALSE(call_warning("", "Q1KMN"));
    // Case and outer blanks do not make a different call, but a suffix does: Q1KMN/P against q1kmn
    // warns below.
    EXPECT_FALSE(call_warning("Q1KMN", " q1kmn "));
    EXPECT_EQ(call_warning("Q1KMN/P", "q1kmn"),
              "Il profilo è di Q1KMN/P, il tuo nominativo qui è Q1KMN: i QSO verranno inviati come Q1KMN/P.");
}

TEST(OnlineTabs, PskTexts) {
    pskreporter::Status st;
    // A zero last_send means nothing was sent yet, and the last part of the text is left out.
    EXPECT_EQ(psk_counters(st), "0 spot inviati · 0 in attesa");
    st.sent = 12;
    st.pending = 3;
    // 1800000010 modulo 86400 is 28810 seconds, which is 08:00:10; the text drops the seconds.
    st.last_send = 1'800'000'010.0;  // 08:00:10 UTC
    EXPECT_EQ(psk_counters(st), "12 spot inviati · 3 in attesa · ultimo invio 08:00 UTC");
    EXPECT_EQ(psk_map_url(" q1kmn "),
              "https://pskreporter.info/pskmap.html?preset&callsign=Q1KMN&txrx=rx&timerange=3600");
    EXPECT_EQ(psk_map_url(""), "https://pskreporter.info/pskmap.html?preset&callsign=&txrx=rx&timerange=3600");
}

// The tab bodies drawn in a plain window, as the settings window will host them.
struct TabHost : EngineTest {
    // Each call is one complete frame. The body comes as a member pointer, so one helper serves
    // both sections.
    void draw(void (KybApp::*body)()) {
        gui.frame([&] {
            ImGui::SetNextWindowSize(ImVec2(900, 800));
            ImGui::Begin("Host");
            (app.get()->*body)();
            ImGui::End();
        });
    }
    // ImGui hashes a label together with the window's ID, so this finds only widgets placed
    // directly in Host, outside any PushID. Before the first draw the window does not exist and
    // the result is 0.
    ImGuiID id(const char* label) const {
        ImGuiWindow* w = ImGui::FindWindowByName("Host");
        return w ? w->GetID(label) : 0;
    }
    // Presses a widget without a mouse: ImGui picks up the requested ID when the next frame
    // starts, so it must be set before draw. Host must have been drawn once already, or id gives 0
    // and nothing is pressed.
    void click(void (KybApp::*body)(), const char* label) {
        GImGui->NavNextActivateId = id(label);
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_None;
        draw(body);
        draw(body);
    }
};

TEST_F(TabHost, CloudlogButtons) {
    draw(&KybApp::cloudlog_controls);
    click(&KybApp::cloudlog_controls, "Prova collegamento");
    EXPECT_EQ(app->cloud_status, (std::pair<bool, std::string>{true, "Prova in corso…"}));
    // Without address and key the test is not sent; its answer says why.
    for (int i = 0; i < 200 && app->cloud_status->second == "Prova in corso…"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app->cloud_events();
    }
    EXPECT_EQ(app->cloud_status, (std::pair<bool, std::string>{false, cloudlog::MISSING_SETTINGS}));

    click(&KybApp::cloudlog_controls, "Carica profili");
    EXPECT_EQ(app->cloud_status, (std::pair<bool, std::string>{true, "Leggo i profili…"}));

    // A profile of another call: the warning's button takes that call as the own one.
    app->cloudlog_config.station_call = "Q1KMN/P";
    draw(&KybApp::cloudlog_controls);
    // The call is part of the button's label and so of its ID: the text here must match
    // station_call exactly.
    click(&KybApp::cloudlog_controls, "Usa Q1KMN/P come mio nominativo");
    EXPECT_EQ(app->my_call, "Q1KMN/P");

    // Every entry uploaded: the send button shows 0 and does nothing.
    LogEntry e;
    e.call = "QH2EV";
    e.uploaded = true;
    app->log = {e};
    app->number_log();
    // Address and key are filled in so that missing settings cannot be what holds the upload back;
    // the loopback address keeps the request on this machine.
    app->cloudlog_config.url = "http://127.0.0.1:9";
    app->cloudlog_config.key = "k";
    draw(&KybApp::cloudlog_controls);
    click(&KybApp::cloudlog_controls, "Invia i QSO non ancora inviati (0)");
    EXPECT_TRUE(app->uploads_in_flight.empty());
    app->log[0].uploaded = false;
    draw(&KybApp::cloudlog_controls);
    // The count belongs to the label too: with one entry pending the button is a new widget ending
    // in (1).
    click(&KybApp::cloudlog_controls, "Invia i QSO non ancora inviati (1)");
    // The entry counts as in flight right after the click, so no reply has to be awaited.
    EXPECT_EQ(app->uploads_in_flight.size(), 1u);
}

TEST_F(TabHost, PskSectionSwitch) {
    draw(&KybApp::psk_controls);
    // The click toggles the setting, so the test relies on it being off at the start.
    click(&KybApp::psk_controls, "Invia spot a PSK Reporter (pskreporter.info)");
    EXPECT_TRUE(app->psk_enabled);
    draw(&KybApp::psk_controls);
}

}  // namespace
}  // namespace kyb_wom::app
