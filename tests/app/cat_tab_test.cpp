// The Radio (CAT) tab: its decisions as tables, and the tab itself in the settings window, headless, against a
// rigctld-protocol peer.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/windows/cat_tab_logic.hpp"
#include "panel_support.hpp"
#include "support/line_peer.hpp"

namespace kyb_wom::app {
namespace {

using namespace std::chrono_literals;

// Tests the Radio tab at two levels. The CatTabLogic tests call the functions that choose its
// texts and lists; the CatTab tests click widgets by their ImGui ids, then read cat_config, cat
// and cat_status in the app, or the lines a peer received. Clicking an option changes cat_config,
// the connect button creates app->cat, and later frames bring its state into cat_status, so a test
// runs frames before it reads the connection. A click on an id that is not drawn changes nothing,
// which is how a missing row or button is proved.
TEST(CatTabLogic, StatusRow) {
    cat::CatStatus s;
    EXPECT_EQ(cat_status_row(false, s), (Shown{"Non collegata", MUTED()}));
    s.message = "Collegamento in corso…";
    EXPECT_EQ(cat_status_row(true, s), (Shown{"Collegamento in corso…", AMBER()}));
    s.error = true;
    s.message = "Hamlib (rigctld) non trovato: reinstalla KYB-WOM";
    EXPECT_EQ(cat_status_row(true, s).color, RED());
    // error is still true: connected takes precedence, and the row shows frequency and mode in
    // place of the message.
    s.connected = true;
    s.rig_mode = "USB";
    EXPECT_EQ(cat_status_row(true, s).text, "Collegata  ·    ·  USB") << "no frequency yet";
    s.dial_hz = 14074000;
    EXPECT_EQ(cat_status_row(true, s), (Shown{"Collegata  ·  14.074 000 MHz  ·  USB", GREEN()}));
}

TEST(CatTabLogic, ModelSearch) {
    std::vector<cat::RigModel> models = {
        {1, "Hamlib Dummy"}, {3073, "Icom IC-7300"}, {3085, "Icom IC-705"}, {2, "NET rigctl"}};
    // That makes 304 models, more than the 200 the filter returns; the fillers come last so that
    // the first four stay in the result. filter_models returns pointers into this vector, so it
    // must be complete before the first search.
    for (int i = 0; i < 300; ++i) models.push_back({10000 + i, "Filler " + std::to_string(i)});
    auto ids = [&](std::string_view search) {
        std::vector<std::int32_t> out;
        for (const auto* m : filter_models(models, search)) out.push_back(m->id);
        return out;
    };
    const auto all = ids("");
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(std::vector<std::int32_t>(all.begin(), all.begin() + 4), (std::vector<std::int32_t>{1, 3073, 3085, 2}));
    EXPECT_EQ(ids("7300"), std::vector<std::int32_t>{3073});
    EXPECT_EQ(ids("1").front(), 1) << "the number matches though the text has no digit";
    EXPECT_EQ(ids("ICOM"), ids("icom"));
    // The text is matched anywhere in the name, so " ic" finds the second word of "Icom IC-7300".
    // Number and name must not be searched as one string joined by a blank, or " hamlib" would
    // match "1 Hamlib Dummy".
    EXPECT_EQ(ids(" ic"), (std::vector<std::int32_t>{3073, 3085}));
    EXPECT_TRUE(ids(" hamlib").empty()) << "a leading blank is part of the search";
    // The number is right-aligned to six places, so 3073 gets two blanks in front.
    EXPECT_EQ(model_row(models[1]), "  3073   Icom IC-7300");
}

TEST(CatTabLogic, PortChoicesKeepTheStoredValue) {
    const std::vector<std::string> listed = {"/dev/ttyS0", "/dev/ttyUSB0"};
    // A stored port that is already listed is not added twice, one that is missing goes to the
    // end, and an empty one adds nothing.
    EXPECT_EQ(port_choices(listed, "/dev/ttyUSB0"), listed);
    EXPECT_EQ(port_choices(listed, "COM3").back(), "COM3");
    EXPECT_EQ(port_choices(listed, "").size(), listed.size());
}

struct CatTab : PanelTest {
    // Plays the rigctld side. Its port is known only at run time, so SetUp copies it into cat_port
    // before a test connects.
    testing::LinePeer peer{[](const std::string& line) { return testing::dummy_answer(line); }};

    void SetUp() override {
        PanelTest::SetUp();
        // Filled by hand so that ModelSearchAndPick knows the number and name of the row it
        // clicks.
        app->rig_models = std::vector<cat::RigModel>{{1, "Hamlib Dummy"}, {3073, "Icom IC-7300"}};
        app->cat_config.cat_backend = cat::Backend::HamlibNet;
        app->cat_config.cat_port = peer.port();
        app->open_settings(2);
        // The window is laid out in one frame and can be clicked after the next.
        frame_once();
        frame_once();
    }
    ImGuiID body(std::initializer_list<IdPart> parts) const { return in_window("Impostazioni/", parts); }
    // A row of the model list, a child area of the tab's body.
    ImGuiID model_row_id(const cat::RigModel& m) const {
        // ImGui adds a hash to a child window's name, so the list is found by a fragment of it.
        // The row's id is built from the model's number and its text, and must use the same
        // model_row as the tab.
        for (const ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("/##rig_list_") != std::string_view::npos)
                return widget_id(w, {m.id, model_row(m)});
        ADD_FAILURE() << "no model list";
        return 0;
    }
    bool frames_until(const std::function<bool()>& pred) {
        // At most 400 frames with 10 ms of real time between them, about 4 s. The pause lets the
        // connection make progress, and the frame comes before the test of pred because it updates
        // the status.
        for (int i = 0; i < 400; ++i) {
            frame_once();
            if (pred()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(CatTab, ConnectTuneSplitOffAndDisconnect) {
    click(body({"Collega la radio"}));
    ASSERT_TRUE(app->cat.has_value());
    EXPECT_TRUE(app->cat_config.cat_enabled);
    ASSERT_TRUE(frames_until([&] { return app->cat_status.connected; }));

    click(body({"Porta la radio a 14.074 000 MHz"}));
    EXPECT_TRUE(peer.wait_line([](const std::string& l) { return l == "F 14074000"; }));
    EXPECT_TRUE(peer.wait_line([](const std::string& l) { return l == "M USB 0"; }));

    // Set directly, so that the click below is a real change from Rig to None and has something to
    // switch off on the radio.
    app->cat_config.cat_split = cat::Split::Rig;
    click(body({"Nessuno", "Nessuno"}));
    EXPECT_EQ(app->cat_config.cat_split, cat::Split::None);
    frame_once();
    ASSERT_TRUE(peer.wait_line([](const std::string& l) { return l == "S 0 VFOA"; }));
    // The wait above proves that the command was sent; the count proves that it was not repeated.
    const auto lines = peer.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "S 0 VFOA"), 1);

    click(body({"Scollega"}));
    EXPECT_FALSE(app->cat.has_value());
    EXPECT_FALSE(app->cat_config.cat_enabled);
    EXPECT_EQ(app->cat_status.message, "Radio scollegata");
}

TEST_F(CatTab, DisconnectWhileStillConnecting) {
    // A radio program that accepts the connection and never answers: the link never counts as connected.
    testing::LinePeer silent{[](const std::string&) { return std::nullopt; }};
    app->cat_config.cat_port = silent.port();
    app->cat_config.cat_split = cat::Split::Rig;
    click(body({"Collega la radio"}));
    ASSERT_TRUE(app->cat.has_value());
    // Once the frequency query has arrived the link is open and a question is unanswered, which is
    // the state this test is about.
    ASSERT_TRUE(silent.wait_line([](const std::string& l) { return l == "f"; }));
    frame_once();
    EXPECT_FALSE(app->cat_status.connected);

    click(body({"Porta la radio a 14.074 000 MHz"}));
    EXPECT_EQ(app->cat_hold_until, 0.0) << "the tuning button is there only while connected";
    click(body({"Nessuno", "Nessuno"}));
    EXPECT_EQ(app->cat_config.cat_split, cat::Split::None);

    click(body({"Scollega"}));
    EXPECT_FALSE(app->cat.has_value());
    EXPECT_FALSE(app->cat_config.cat_enabled);
    EXPECT_EQ(app->cat_status.message, "Radio scollegata");
    EXPECT_EQ(cat_status_row(false, app->cat_status).text, "Non collegata");
    for (const std::string& l : silent.lines())
        EXPECT_FALSE(l.starts_with("S ")) << "split off is sent only to a connected radio: " << l;
}

TEST_F(CatTab, SwitchingTheBackEndKeepsTheOthersAndTheRunningConnection) {
    click(body({"Collega la radio"}));
    ASSERT_TRUE(frames_until([&] { return app->cat_status.connected; }));
    app->cat_config.cat_hrd_port = 7810;
    app->cat_config.cat_flrig_host = "192.168.1.9";
    // Copied after the edits above and before the switch, so the comparisons below show what the
    // switch and the typing left alone.
    const cat::CatConfig before = app->cat_config;

    click(body({"##cat_backend"}));
    // An open combo is a window of its own in ImGui, so the option is looked up there and not in
    // the tab's body.
    click(in_window("##Combo_", {"FLRig"}));
    EXPECT_EQ(app->cat_config.cat_backend, cat::Backend::Flrig);
    // The FLRig section shows its own host at once.
    type(body({"##cat_host"}), "10.0.0.2");
    leave_field();
    EXPECT_EQ(app->cat_config.cat_flrig_host, "10.0.0.2");
    EXPECT_EQ(app->cat_config.cat_host, before.cat_host);
    EXPECT_EQ(app->cat_config.cat_port, before.cat_port);
    EXPECT_EQ(app->cat_config.cat_hrd_port, 7810);
    EXPECT_EQ(app->cat_config.cat_model, before.cat_model);
    frame_once();
    EXPECT_TRUE(app->cat_status.connected) << "the running connection is unchanged until Ricollega";
    // A single accepted connection shows that the switch did not reconnect behind a status that
    // still says connected.
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(CatTab, ModelSearchAndPick) {
    // The search field belongs to the local Hamlib section, which must be drawn once before it can
    // be clicked.
    app->cat_config.cat_backend = cat::Backend::Hamlib;
    frame_once();
    type(body({"##rig_filter"}), "7300");
    leave_field();
    EXPECT_EQ(app->rig_filter, "7300");
    click(model_row_id({3073, "Icom IC-7300"}));
    EXPECT_EQ(app->cat_config.cat_model, 3073);
    // Number and name are stored together; radio_pill shows the name in the header.
    EXPECT_EQ(app->cat_config.cat_model_name, "Icom IC-7300");
    EXPECT_FALSE(app->cat.has_value()) << "a pick waits for the next connect";
}

TEST_F(CatTab, ThePttPortRowIsThereOnlyForTheSerialLines) {
    app->cat_config.cat_serial = "COM3";
    app->cat_config.cat_ptt_port = "COM7";
    struct Case {
        const char* method;
        bool row;
    } cases[] = {{"VOX", false}, {"CAT", false}, {"DTR", true}, {"RTS", true}};
    for (const Case& c : cases) {
        click(body({c.method, c.method}));
        click(body({"##ptt_port"}));
        // An open popup proves that the row was there to be clicked.
        EXPECT_EQ(!GImGui->OpenPopupStack.empty(), c.row) << c.method;
        if (c.row) {
            // An open popup would get in the way of the next case's click, so it is closed and a
            // frame is run.
            ImGui::ClosePopupToLevel(0, true);
            frame_once();
        }
        EXPECT_EQ(app->cat_config.cat_ptt_port, "COM7") << c.method << ": the value stays stored";
    }
    // RTS, the last case, is still selected, so the row is present.
    click(body({"##ptt_port"}));
    click(in_window("##Combo_", {"come il CAT (COM3)"}));
    EXPECT_EQ(app->cat_config.cat_ptt_port, "") << "the first option stands for the CAT port";
}

TEST_F(CatTab, TheTransmitAudioSourceIsChosenOnlyWithCatPtt) {
    app->cat_config.cat_tx_source = 2;
    struct Case {
        const char* method;
        std::uint8_t after;
    } cases[] = {{"VOX", 2}, {"RTS", 2}, {"CAT", 1}};
    // The order matters: VOX and RTS must leave the 2 alone, and CAT comes last because it changes
    // the value to 1.
    for (const Case& c : cases) {
        click(body({c.method, c.method}));
        click(body({"Posteriore / Dati", "Posteriore / Dati"}));
        EXPECT_EQ(app->cat_config.cat_tx_source, c.after) << c.method;
    }
}

TEST_F(CatTab, EditsWriteTheSettingsAndShowTheirSection) {
    click(body({"RTS", "RTS"}));
    EXPECT_EQ(app->cat_config.cat_ptt_method, cat::PttMethod::Rts);
    click(body({"Fake It", "Fake It"}));
    EXPECT_EQ(app->cat_config.cat_split, cat::Split::Fake);
    click(body({"Dati / Pkt", "Dati / Pkt"}));
    EXPECT_EQ(app->cat_config.cat_mode_ctl, cat::ModeCtl::Data);
    // A poll value above the limit is cut to 99, not refused.
    type(body({"##cat_poll"}), "150");
    leave_field();
    EXPECT_EQ(app->cat_config.cat_poll, 99u);
    click(body({"Prova PTT"}));
    EXPECT_TRUE(app->ptt_test);
    // The button's label changes while the test runs, and its id with it, so stopping needs the
    // other text.
    click(body({"In trasmissione: clic per smettere"}));
    EXPECT_FALSE(app->ptt_test);
    EXPECT_FALSE(app->cat.has_value()) << "edits never connect";
}

}  // namespace
}  // namespace kyb_wom::app
