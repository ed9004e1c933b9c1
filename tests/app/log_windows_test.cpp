// The confirm-before-logging window in whole frames of the application, and the log table in a window of
// its own: edits, the buttons and the close button, the row menu and the following scroll.

#include <gtest/gtest.h>

#include "app/cards/log_view.hpp"
#include "app/ui/ui_kit.hpp"
#include "logbook/logbook.hpp"
#include "panel_support.hpp"
#include "support/temp_home.hpp"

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

// ImGui holds 16-bit characters here and would turn an emoji into U+FFFD; the character is refused instead, typed
// or pasted, with a notice, and nothing stored carries a replacement character.
TEST_F(ConfirmWindow, CharactersBeyondU_FFFFAreRefusedTypedOrPasted) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string notice = "Emoji e simboli speciali non ammessi nei campi di testo";
    GImGui->NavNextActivateId = field("Commento");
    GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    frame_once();
    ImGui::GetIO().AddInputCharactersUTF8("prova € città 😀");
    app->raw_input_hook();  // as the shell does before each frame
    frame_once();
    ASSERT_TRUE(app->log_draft);
    EXPECT_EQ(app->log_draft->comment, "prova € città ");
    EXPECT_EQ(toast_text(), notice);
    EXPECT_EQ(app->current_toast->color, AMBER());

    app->current_toast.reset();
    ImGui::SetClipboardText("!😀 ok");
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    press(ImGuiKey_V, 86);  // Ctrl+V: ImGui reads the clipboard itself
    io.KeyCtrl = false;
    app->raw_input_hook();
    frame_once();
    EXPECT_EQ(app->log_draft->comment, "prova € città ! ok");
    EXPECT_EQ(toast_text(), notice);

    click(button("Registra"));
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log.back().comment, "prova € città ! ok");
    ASSERT_TRUE(app->wait_log_saved(std::chrono::seconds(10)));
    const std::string stored = testing::read_text(*logbook::path());
    EXPECT_NE(stored.find("prova € città ! ok"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(replacement), std::string::npos) << stored;
}

// The window from the keyboard: Enter is "Registra", in a field too; Escape is "Annulla".
TEST_F(ConfirmWindow, EnterIsRegistraAndEscapeIsAnnulla) {
    press(ImGuiKey_Enter, 257);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_FALSE(app->log_draft);

    app->log_draft = app->draft_entry();
    frame_once();
    type(field("Commento"), "da tastiera");
    press(ImGuiKey_Enter, 257);
    ASSERT_EQ(app->log.size(), 2u);
    EXPECT_EQ(app->log.back().comment, "da tastiera");

    app->log_draft = app->draft_entry();
    frame_once();
    press_escape();
    EXPECT_FALSE(app->log_draft);
    EXPECT_EQ(app->log.size(), 2u);
}

// Tab stops at the buttons and the check box too, not only at the fields; Space or Enter presses the focused one.
TEST_F(ConfirmWindow, TabReachesTheButtonsAndSpaceOrEnterPressesTheFocusedOne) {
    ImGui::GetIO().KeyMap[ImGuiKey_Space] = 32;  // as the window's platform layer maps it
    frame_once();
    const auto tab_to = [&](ImGuiID target) {
        for (int i = 0; i < 30 && GImGui->NavId != target; ++i) press(ImGuiKey_Tab, 258);
        return GImGui->NavId == target;
    };
    ASSERT_TRUE(tab_to(button("Chiedi sempre conferma prima di registrare")));
    press(ImGuiKey_Space, 32);
    EXPECT_FALSE(app->prompt_log);
    ASSERT_TRUE(app->log_draft) << "the switch is not Registra";

    ASSERT_TRUE(tab_to(button("Annulla")));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 257;
    io.KeysDown[257] = true;
    app->raw_input_hook();  // as the shell does before each frame
    frame_once();
    io.KeysDown[257] = false;
    app->raw_input_hook();
    frame_once();
    EXPECT_FALSE(app->log_draft);
    EXPECT_TRUE(app->log.empty()) << "Enter on Annulla is Annulla";

    app->log_draft = app->draft_entry();
    frame_once();
    frame_once();
    ASSERT_TRUE(tab_to(button("Registra")));
    press(ImGuiKey_Space, 32);
    EXPECT_EQ(app->log.size(), 1u);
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
    ImGuiWindow* rows() const { return window_containing("log test/##log_table_"); }
    static ImGuiWindow* window_containing(std::string_view part) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
        return nullptr;
    }
};

// At the default 1440 × 900 and at the smallest 1100 × 720 the table stays inside the activity card, and every
// column can be brought into view (before, "Cloudlog" lay outside the card and "Inghilterra" was cut).
TEST_F(LogTable, EveryColumnCanBeReachedInsideTheCardAtBothWindowSizes) {
    add_entries(3);
    app->log[1].call = "G4ABC";
    app->left_tab = LeftTab::Log;
    for (const auto& [w, h] : {std::pair{1440.0f, 900.0f}, std::pair{1100.0f, 720.0f}}) {
        ImGui::GetIO().DisplaySize = ImVec2(w, h);
        for (int i = 0; i < 3; ++i) frame_once();
        const ImGuiWindow* card = window_containing("/##log_tab_");
        const ImGuiWindow* table = window_containing("/##log_table_");
        ASSERT_NE(card, nullptr) << w;
        ASSERT_NE(table, nullptr) << w;
        EXPECT_LE(table->Rect().Max.x, card->Rect().Max.x + 0.5f) << w;
        EXPECT_GE(table->InnerRect.GetWidth() + table->ScrollMax.x, LOG_TABLE_WIDTH) << w;
        EXPECT_GE(LOG_TABLE_WIDTH, LOG_COLUMN_X.back() + ui::text_size("inviato", 13.0f, Family::Mono).x);
        EXPECT_GE(LOG_COLUMN_X[8] - LOG_COLUMN_X[7], ui::text_size("Inghilterra", 13.0f, Family::Mono).x + 8.0f);
    }
}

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
    // A right click on the first row (under the header that stays on top) opens its menu.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(list->Pos.x + 40.0f, list->Pos.y + LOG_HEADER_HEIGHT + 5.0f);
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
