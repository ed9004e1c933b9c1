// The confirm-before-logging window in whole frames of the application, and the log table in a window of
// its own: edits, the buttons and the close button, the row menu and the following scroll.

#include <gtest/gtest.h>

#include "app/cards/log_view.hpp"
#include "panel_support.hpp"

namespace kyb_wom::app {
namespace {

struct ConfirmWindow : PanelTest {
    void SetUp() override {
        PanelTest::SetUp();
        app->dx_call = "Q9EZ";
        app->dx_grid = "EM79";
        app->dx_report = "-12";
        app->log_draft = app->draft_entry();
        frame_once();
        frame_once();  // a window that sizes itself is laid out before it is shown
    }
    ImGuiID field(std::string_view label) {
        const std::string id = "##" + std::string(label);
        const ImGuiWindow* w = window_named("Registra QSO");
        EXPECT_NE(w, nullptr);
        return w ? widget_id(w, {"##fields", std::string_view(id)}) : 0;
    }
    ImGuiID button(std::string_view label) { return in_window("Registra QSO", {label}); }
};

TEST_F(ConfirmWindow, RegistraLogsTheEditedEntryTrimmedAndUpperCased) {
    ASSERT_NE(window_named("Registra QSO"), nullptr);
    type(field("Nominativo"), "  dl1abc ");
    type(field("Nome"), "Mario");
    click(button("Registra"));
    EXPECT_FALSE(app->log_draft);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log.back().call, "DL1ABC");
    EXPECT_EQ(app->log.back().grid, "EM79");
    EXPECT_EQ(app->log.back().rst_rcvd, "-12");
    EXPECT_EQ(app->log.back().name, "Mario");
    ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));
    EXPECT_EQ(toast_text(), "QSO con DL1ABC registrato nel log");
}

TEST_F(ConfirmWindow, AClearedCallLogsNothingWithARedToast) {
    type(field("Nominativo"), " ");
    click(button("Registra"));
    EXPECT_FALSE(app->log_draft);
    EXPECT_TRUE(app->log.empty());
    EXPECT_EQ(toast_text(), "Manca il nominativo: QSO non registrato");
    EXPECT_EQ(app->current_toast->color, RED());
}

TEST_F(ConfirmWindow, EditsSurviveFromFrameToFrameUntilTheWindowCloses) {
    type(field("Commento"), "bel segnale");
    leave_field();
    for (int i = 0; i < 5; ++i) frame_once();
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->comment, "bel segnale");
    EXPECT_EQ(app->log_draft->call, "Q9EZ");
}

TEST_F(ConfirmWindow, EscapeInAFieldKeepsTheEditAndTheWindow) {
    type(field("Commento"), "bel segnale");
    press_escape();
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->comment, "bel segnale");
}

TEST_F(ConfirmWindow, UntickingTheConfirmationAndAnnullaDropsTheEntryButKeepsTheSetting) {
    app->current_toast.reset();
    click(button("Chiedi sempre conferma prima di registrare"));
    EXPECT_FALSE(app->prompt_log);
    ASSERT_TRUE(app->log_draft);
    click(button("Annulla"));
    EXPECT_FALSE(app->log_draft);
    EXPECT_TRUE(app->log.empty());
    EXPECT_FALSE(app->prompt_log);
    EXPECT_FALSE(app->current_toast);
}

TEST_F(ConfirmWindow, TheCloseButtonDropsTheEntryLikeAnnulla) {
    click(button("#CLOSE"));
    EXPECT_FALSE(app->log_draft);
    EXPECT_TRUE(app->log.empty());
}

TEST_F(ConfirmWindow, TheNextWaitingEntryIsShownWhenTheWindowCloses) {
    LogEntry next = app->draft_entry();
    next.call = "Q4NHJ";
    app->log_drafts.push_back(next);
    click(button("Annulla"));
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->call, "Q4NHJ");
    frame_once();
    click(button("Registra"));
    EXPECT_FALSE(app->log_draft);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log.back().call, "Q4NHJ");
}

TEST_F(ConfirmWindow, ExchangeFieldsOnlyForContestsThatShowThem) {
    app->log_draft->contest = "WW-DIGI";
    frame_once();
    type(field("Scambio inviato"), "0012");
    EXPECT_EQ(app->log_draft->exch_sent, "");  // no such field
    leave_field();

    app->log_draft->contest = "EU-VHF";
    frame_once();
    type(field("Scambio inviato"), "0012 JN35AB");
    EXPECT_EQ(app->log_draft->exch_sent, "0012 JN35AB");
}

// The log table drawn alone in a window 800 × 300 at the origin.
struct LogTable : PanelTest {
    void table_frame() {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 300));
            ImGui::Begin("log test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            app->log_table();
            ImGui::End();
        });
    }
    void add_entries(int n) {
        for (int i = 0; i < n; ++i) {
            LogEntry e;
            e.call = "DL" + std::to_string(app->log.size()) + "ABC";
            e.grid = app->log.size() % 2 ? "" : "JO62";
            e.band = "20 m";
            e.mode = "FT8";
            app->log.push_back(e);
        }
    }
    ImGuiWindow* rows() const { return window_named("log test/##log_rows_"); }
};

TEST_F(LogTable, FollowsTheNewestRowUntilScrolledUp) {
    add_entries(60);
    for (int i = 0; i < 3; ++i) table_frame();
    ImGuiWindow* w = rows();
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->ScrollMax.y, 0.0f);
    EXPECT_EQ(w->Scroll.y, w->ScrollMax.y);

    add_entries(1);
    for (int i = 0; i < 3; ++i) table_frame();
    EXPECT_EQ(w->Scroll.y, w->ScrollMax.y);

    ImGui::SetScrollY(w, 100.0f);  // the operator scrolls up
    table_frame();
    add_entries(2);
    for (int i = 0; i < 3; ++i) table_frame();
    EXPECT_EQ(w->Scroll.y, 100.0f);
}

TEST_F(LogTable, RowMenuCopiesTheCallTheLocatorAndTheAdifRecord) {
    add_entries(2);
    table_frame();
    table_frame();
    const ImGuiWindow* list = rows();
    ASSERT_NE(list, nullptr);
    // A right click on the first row opens its menu.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(list->Pos.x + 40.0f, list->Pos.y + 5.0f);
    io.MouseDown[1] = true;
    table_frame();
    io.MouseDown[1] = false;
    table_frame();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    const ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    io.MousePos = ImVec2(-100.0f, -100.0f);

    GImGui->NavNextActivateId = widget_id(menu, {"Copia locatore   JO62"});
    table_frame();
    EXPECT_STREQ(ImGui::GetClipboardText(), "JO62");
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());  // a chosen entry closes the menu
}

TEST_F(LogTable, TheAdifChoiceCopiesTheEntrysRecordWithoutAHeader) {
    add_entries(1);
    const std::string record = app->adif_record(app->log[0]);
    const auto menu = log_row_menu(app->log[0], "", record);
    EXPECT_EQ(menu.back().text, record);
    EXPECT_NE(record.find("<CALL:6>DL0ABC "), std::string::npos);
    EXPECT_TRUE(record.ends_with("<EOR>"));
    EXPECT_EQ(record.find("<EOH>"), std::string::npos);
}

}  // namespace
}  // namespace kyb_wom::app
