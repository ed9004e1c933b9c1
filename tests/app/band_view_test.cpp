// The band view in headless frames: mouse clicks on the waterfall, the header's band and mode buttons, the
// receive source selector, and the decode list's following, double click and context menu.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "app/bands.hpp"
#include "panel_support.hpp"

namespace kyb_wom::app {
namespace {

// Drives the band view with simulated mouse input in headless ImGui frames and compares the app's
// state afterwards. Waterfall and decode list tests draw just that part in a bare window at the
// origin, so screen positions can be worked out from frequencies and row numbers; header and card
// tests draw the whole app and find widgets by window and id. Input takes effect over several
// frames, so the order is move, press, release, with a frame drawn after each. Window sizes and
// scroll limits also need a frame or two before they can be read.
constexpr ImGuiWindowFlags BARE = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The first window whose name holds `part`.
ImGuiWindow* window_with(std::string_view part) {
    // ImGui names a child window after its parent, its own label and an id, so a test can know
    // only a part of the full name. Windows stay in this list after they close; finding one does
    // not mean that it is shown.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
}

struct BandView : PanelTest {
    bool without_audio() const override { return true; }

    // One frame that draws only `part`, in a bare window at (0, 0) of the given size.
    void part_frame(ImVec2 size, const std::function<void()>& part) {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(size);
            // Without padding the part starts exactly at (0, 0), so mouse positions need no
            // offset. ImGui reads the padding in Begin, and the pop straight after it keeps the
            // zero from reaching popups and child windows opened by the part.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
            ImGui::Begin("part", nullptr, BARE);
            ImGui::PopStyleVar();
            part();
            ImGui::End();
        });
    }
    // The mouse at `at`, then a press and a release of `button` on the frames after, drawing `part`.
    void mouse_click(ImVec2 at, int button, const std::function<void()>& part, ImVec2 size, bool shift = false,
                     bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.KeyShift = shift;
        io.KeyCtrl = ctrl;
        // ImGui settles which window is under the mouse from what earlier frames laid out, so the
        // pointer rests for one frame before the button goes down. Press and release in a single
        // frame would not be seen as a click.
        part_frame(size, part);
        io.MouseDown[button] = true;
        part_frame(size, part);
        io.MouseDown[button] = false;
        part_frame(size, part);
        // The modifiers are cleared so that the next click is a plain one; the pointer stays where
        // it was.
        io.KeyShift = io.KeyCtrl = false;
    }
};

// ---- waterfall ----

struct WaterfallClicks : BandView {
    // The view fills a 1013-point-wide window less the card margin: 1000 points, 3 Hz per point.
    const ImVec2 size{1013.0f, 420.0f};
    std::function<void()> view = [this] { app->waterfall_view(400.0f); };
    void click_at_hz(float hz, int button = 0, bool shift = false, bool ctrl = false) {
        // The view starts at x = 0 with 3 Hz per point, so 900 Hz lies at x = 300. The height of
        // 200 is simply inside the view.
        mouse_click(ImVec2(hz / 3.0f, 200.0f), button, view, size, shift, ctrl);
    }
};

// A plain click moves both frequencies, but with tx_hold set the transmit one keeps its starting
// 1500 Hz.
TEST_F(WaterfallClicks, PlainClickMovesRxWhileTxIsHeld) {
    app->tx_hold = true;
    click_at_hz(900.0f);
    EXPECT_EQ(app->rx_freq, 900.0f);
    EXPECT_EQ(app->tx_freq, 1500.0f);
    app->tx_hold = false;
    click_at_hz(1200.0f);
    EXPECT_EQ(app->rx_freq, 1200.0f);
    EXPECT_EQ(app->tx_freq, 1200.0f);
}

// Shift with the left button and the right button alone both move just the transmit frequency;
// Ctrl moves both. The steps build on each other, so the receive frequency stays at its starting
// 1500 Hz until the last click.
TEST_F(WaterfallClicks, ShiftClickRightClickAndCtrlClick) {
    click_at_hz(600.0f, 0, true);
    EXPECT_EQ(app->rx_freq, 1500.0f);
    EXPECT_EQ(app->tx_freq, 600.0f);
    click_at_hz(2100.0f, 1);
    EXPECT_EQ(app->rx_freq, 1500.0f);
    EXPECT_EQ(app->tx_freq, 2100.0f);
    click_at_hz(1800.0f, 0, false, true);
    EXPECT_EQ(app->rx_freq, 1800.0f);
    EXPECT_EQ(app->tx_freq, 1800.0f);
}

TEST_F(WaterfallClicks, ClicksAtTheEdgesAreClampedForTheMode) {
    click_at_hz(3.0f, 0, true);
    EXPECT_EQ(app->tx_freq, 100.0f);
    click_at_hz(2997.0f, 0, true);
    EXPECT_EQ(app->tx_freq, 2950.0f);
    app->mode = 1;
    click_at_hz(2997.0f, 1);
    EXPECT_FLOAT_EQ(app->tx_freq, 2916.6667f);
}

// ---- header and source selector, in whole frames ----

TEST_F(BandView, BandButtonChangesTheBandAndAddsTheSeparator) {
    ASSERT_EQ(app->band, 5u);
    click(in_window("##header/content_", {3, "##band"}));
    EXPECT_EQ(app->band, 3u);
    ASSERT_FALSE(app->activity.empty());
    // separator() gives a null pointer for a row that is not a separator, so this has to hold
    // before the text is read.
    ASSERT_NE(app->activity.back().separator(), nullptr);
    EXPECT_EQ(*app->activity.back().separator(), "7.074 000 MHz  ·  40 m  ·  FT8");
}

TEST_F(BandView, ModeButtonChangesThePeriod) {
    click(in_window("##header/content_", {1, "##mode"}));
    EXPECT_EQ(app->mode, 1u);
    EXPECT_EQ(app->period_len(), 7.5);
    click(in_window("##header/content_", {2, "##mode"}));
    EXPECT_EQ(app->period_len(), 3.75);
}

TEST_F(BandView, SourceSelectorSwitchesToTheSimulatedBand) {
    ASSERT_EQ(app->audio_source, 2u);
    click(in_window("##central/content_", {"##source220"}));
    // The opened list is a window of its own and its entries take their ids from it, so it can be
    // looked up only after the click that opens it.
    ImGuiWindow* popup = window_named("##Combo_");
    ASSERT_NE(popup, nullptr);
    click(widget_id(popup, {"Banda simulata (solo prova: decodifiche finte)"}));
    EXPECT_EQ(app->audio_source, 0u);
}

TEST_F(BandView, SourceSelectorReadsTheDevicesWhenItsButtonOpensOrClosesIt) {
    const std::vector<std::string> stale = {"Scheda scollegata"};
    const ImVec2 size(400.0f, 300.0f);
    const std::function<void()> selector = [this] { app->rx_source_combo(220.0f); };
    // The selector is 220 points wide and one frame height tall, drawn at the origin; this is its
    // centre.
    const ImVec2 button(110.0f, ImGui::GetFrameHeight() * 0.5f);
    auto popup_open = [] {
        const ImGuiWindow* p = window_named("##Combo_");
        // ImGui keeps the popup's window after closing it, so the pointer alone would still look
        // open; Active tells whether it is in use.
        return p != nullptr && p->Active;
    };

    CountingLister lister;
    app->device_lister.set_list(lister.fn());
    // A name that the lister does not return makes it visible whether the list has been replaced
    // yet.
    app->in_devices = stale;
    mouse_click(button, 0, selector, size);
    ASSERT_TRUE(popup_open());
    EXPECT_EQ(app->in_devices, stale) << "the list is read beside the frame, not in it";
    settle_device_lists(*app);
    EXPECT_EQ(*lister.count, 1) << "opening reads the list again";
    EXPECT_EQ(app->in_devices, std::vector<std::string>{"Ingresso contato"});

    mouse_click(button, 0, selector, size);
    // Active is renewed frame by frame, so one more frame is needed before a popup that has just
    // closed reads as inactive.
    part_frame(size, selector);
    ASSERT_FALSE(popup_open());
    settle_device_lists(*app);
    EXPECT_EQ(*lister.count, 2) << "closing with the same button reads it too";
}

TEST_F(BandView, ThePeriodBarIsHoveredButTakesNoClicks) {
    const ImGuiWindow* bar_window = window_named("##period_bar/content_");
    ASSERT_NE(bar_window, nullptr);
    const ImGuiID bar = widget_id(bar_window, {"##period"});
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(bar_window->Pos.x + 200.0f, bar_window->Pos.y + 13.0f);
    frame_once();
    EXPECT_EQ(GImGui->HoveredId, bar);
    io.MouseDown[0] = true;
    frame_once();
    // A widget that takes a press becomes ImGui's active item; the bar must show up as hovered and
    // never get that far.
    EXPECT_NE(GImGui->ActiveId, bar);
    io.MouseDown[0] = false;
    frame_once();
}

TEST_F(BandView, ThemeButtonAndStationButton) {
    click(in_window("##header/content_", {"##theme"}));
    EXPECT_TRUE(app->theme);
    click(in_window("##header/content_", {"##station"}));
    EXPECT_TRUE(app->show_settings);
    EXPECT_EQ(app->settings_tab, 0u);
    // Tab 3 is neither the station button's 0 nor the radio button's 2, so finding it again after
    // closing and reopening shows that the settings button keeps the last tab.
    app->settings_tab = 3;
    click(in_window("##header/content_", {"##settings"}));
    EXPECT_FALSE(app->show_settings);
    click(in_window("##header/content_", {"##settings"}));
    EXPECT_TRUE(app->show_settings);
    EXPECT_EQ(app->settings_tab, 3u);
    // The settings are already open here: the radio button changes the tab, where the settings
    // button would have closed them.
    click(in_window("##header/content_", {"##radio"}));
    EXPECT_EQ(app->settings_tab, 2u);
}

// ---- decode list ----

struct DecodeList : BandView {
    const ImVec2 size{600.0f, 300.0f};
    std::vector<ActRow> rows;
    std::function<void()> list = [this] {
        std::vector<RowRef> refs;
        // The references are made anew in each frame, so rows added in between are picked up and
        // none made before a push_back is used after it.
        for (const ActRow& r : rows) refs.push_back(RowRef::of(r));
        app->decode_rows("test_list", refs, true, ImVec2(600.0f, 300.0f));
    };

    void SetUp() override {
        BandView::SetUp();
        // Sixty rows of 21 points are 1260 points in a list 300 high, so there is plenty to
        // scroll.
        for (int i = 0; i < 60; ++i) add_row(i);
    }
    void add_row(int i) {
        rows.push_back(ActRow{sim::Decode{"080000", "CQ F" + std::to_string(i) + "ZZ JN18", START_SLOT, -7, 0.2f,
                                          500.0f + static_cast<float>(i), false}});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) part_frame(size, list);
    }
    ImGuiWindow* list_window() const { return window_named("part/test_list_"); }
    float scroll() const { return list_window()->Scroll.y; }
    float scroll_max() const { return list_window()->ScrollMax.y; }
    // The centre of row i as it is on screen now.
    ImVec2 row_centre(std::size_t i) const {
        const ImGuiWindow* w = list_window();
        // Rows are 21 points high and move up by the scroll. With a scroll of 960, row 57 is
        // centred 1197 - 960 + 10.5 = 247.5 points below the top of the list. The window must have
        // been drawn once, or there is none to read.
        return ImVec2(w->Pos.x + 300.0f, w->Pos.y + 21.0f * static_cast<float>(i) - w->Scroll.y + 10.5f);
    }
    // Two left clicks at `at`, one frame down and one up each.
    void double_click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frames(1);
        // ImGui joins two presses into a double click when they are close in time and place, so
        // the pointer stays still and the presses come two frames apart.
        for (int i = 0; i < 2; ++i) {
            io.MouseDown[0] = true;
            frames(1);
            io.MouseDown[0] = false;
            frames(1);
        }
    }
};

TEST_F(DecodeList, FollowsTheNewestRowAndPausesForFourSecondsAfterAScroll) {
    // ImGui takes the scroll limit from the content measured in the frame before, so the first
    // frame alone would leave it unset.
    frames(2);
    ASSERT_NE(list_window(), nullptr);
    ASSERT_GT(scroll_max(), 0.0f);
    EXPECT_EQ(scroll(), scroll_max());

    add_row(60);
    frames(1);
    EXPECT_EQ(scroll(), scroll_max()) << "a list at its end stays there as it grows";

    // The wheel acts on the window under the mouse, so the pointer must lie over a visible row
    // first.
    ImGui::GetIO().MousePos = row_centre(58);
    ImGui::GetIO().MouseWheel = 3.0f;
    frames(1);
    ImGui::GetIO().MouseWheel = 0.0f;
    frames(1);
    const float read_at = scroll();
    ASSERT_LT(read_at, scroll_max());

    clock.advance(2.0);
    add_row(61);
    frames(2);
    EXPECT_EQ(scroll(), read_at) << "2 s after the scroll a new row leaves the view alone";

    // 2.0 + 2.5 makes 4.5 s since the scroll, past the pause of 4 s.
    clock.advance(2.5);
    add_row(62);
    frames(1);
    EXPECT_EQ(scroll(), scroll_max()) << "after 4 s the next new row brings the list to its end";
}

TEST_F(DecodeList, TheFollowButtonJumpsOnTheNextFrame) {
    frames(2);
    ImGui::GetIO().MousePos = row_centre(58);
    ImGui::GetIO().MouseWheel = 5.0f;
    frames(1);
    ImGui::GetIO().MouseWheel = 0.0f;
    frames(1);
    ASSERT_LT(scroll(), scroll_max());
    // This makes ImGui press the widget with that id in the next frame without the mouse. The
    // frame that takes the press only stores jump, and the one after it moves the list.
    GImGui->NavNextActivateId = widget_id(list_window(), {"##follow"});
    frames(1);
    EXPECT_TRUE(app->list_scroll.at("test_list").jump);
    frames(1);
    EXPECT_EQ(scroll(), scroll_max());
}

TEST_F(DecodeList, TheFollowButtonCoversTheRowsBeneathIt) {
    frames(2);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = row_centre(58);
    io.MouseWheel = 5.0f;
    frames(1);
    io.MouseWheel = 0.0f;
    frames(1);
    ASSERT_LT(scroll(), scroll_max());
    const ImGuiWindow* w = list_window();
    const ImVec2 on_button(w->Pos.x + w->Size.x - 100.0f, w->Pos.y + w->Size.y - 20.0f);

    mouse_click(on_button, 1, list, size);
    const ImGuiWindow* menu = window_named("##Popup_");
    EXPECT_FALSE(menu != nullptr && menu->Active) << "a right click on the button opens no row's menu";

    // The first click already sends the list to its end, so the second falls on the same point
    // with other rows there; it must not count as a double click on one of them.
    double_click(on_button);
    EXPECT_EQ(scroll(), scroll_max());
    EXPECT_FALSE(app->pending_click) << "a double click on the button answers no station";
}

TEST_F(DecodeList, DoubleClickOnADecodeSetsThePendingClick) {
    frames(2);
    double_click(row_centre(57));
    ASSERT_TRUE(app->pending_click);
    EXPECT_EQ(app->pending_click->text, "CQ F57ZZ JN18");
}

TEST_F(DecodeList, ASingleClickDoesNothing) {
    frames(2);
    mouse_click(row_centre(57), 0, list, size);
    EXPECT_FALSE(app->pending_click);
}

TEST_F(DecodeList, ContextMenuCopiesTheMessageAndTheWholeRow) {
    // The values lie where rounding shows: 0.04 is copied as 0.0, and 1234.5 as 1234, not 1235.
    rows.push_back(ActRow{sim::Decode{"081215", "Q1KMN F5ZZ JN35", START_SLOT, -12, 0.04f, 1234.5f, false}});
    frames(2);
    const std::size_t last = rows.size() - 1;
    mouse_click(row_centre(last), 1, list, size);
    ImGuiWindow* menu = window_named("##Popup_");
    ASSERT_NE(menu, nullptr);
    GImGui->NavNextActivateId = widget_id(menu, {"Copia tutta la riga"});
    frames(1);
    EXPECT_STREQ(ImGui::GetClipboardText(), "081215 -12 0.0 1234 Q1KMN F5ZZ JN35");

    // Choosing an entry closes the menu, so it is opened and looked up again. The entry's label
    // contains the locator of the row, and with it the id does too.
    mouse_click(row_centre(last), 1, list, size);
    menu = window_named("##Popup_");
    ASSERT_NE(menu, nullptr);
    GImGui->NavNextActivateId = widget_id(menu, {"Copia locatore   JN35"});
    frames(1);
    EXPECT_STREQ(ImGui::GetClipboardText(), "JN35");
}

TEST_F(BandView, ActivityCardFiltersAndClears) {
    app->activity.push_back(ActRow{std::string("08:00:00  ·  20 m  ·  FT8")});
    app->activity.push_back(ActRow{decode_of("CQ F5ZZ JN18")});
    app->activity.push_back(ActRow{decode_of("F5ZZ DL1XX -10")});
    // Set by hand so that the clear button has something to reset besides the rows.
    app->separator_period = START_SLOT;
    frame_once();
    ImGuiWindow* column = window_with("/##activity_col_");
    ASSERT_NE(column, nullptr);
    click(widget_id(column, {"Pulisci##activity"}));
    EXPECT_TRUE(app->activity.empty());
    EXPECT_FALSE(app->separator_period);
}

}  // namespace
}  // namespace kyb_wom::app
