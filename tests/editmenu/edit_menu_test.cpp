// The edit menu on real ImGui text fields, frame by frame, through the mouse and the raw-input hook.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "editmenu/editmenu.hpp"
#include "text_fields.hpp"

namespace kyb_wom::editmenu {
namespace {

using testing::A;
using testing::B;
using testing::TextFields;
using Selection = std::optional<std::pair<int, int>>;

// Drives two real text fields through simulated mouse and key input, then checks their text, focus
// and selection and the fixture's own clipboard. The menu tests usually place the cursor, let
// choose right-click the field and click an entry, and read the state after the six frames that
// choose adds. The Request tests skip the menu and call request inside a frame, after the fields
// are drawn, so the action starts with the injection at the head of the next frame. Each test
// builds its own TextFields, whose state carries over from frame to frame, so setup order matters.
constexpr const char* CUT = "Taglia            Ctrl+X";
// These strings must match TextFields::LABELS character for character, blanks included. open_menu
// keys its map by those labels, so with a different string entries.at throws and choose returns
// without clicking.
constexpr const char* COPY = "Copia             Ctrl+C";
constexpr const char* PASTE = "Incolla           Ctrl+V";
constexpr const char* SELECT_ALL = "Seleziona tutto   Ctrl+A";

TEST(EditMenu, RightClickOpensTheFourEntriesInOrderWithASeparatorBeforeSelectAll) {
    TextFields gui;
    // The scan moves the mouse down the popup one pixel at a time and keeps the first position
    // that hovers each label, so the heights compared below are the entries' upper edges.
    const auto entries = gui.open_menu(A);
    ASSERT_EQ(entries.size(), 4u) << "every label is found as a menu entry";
    const float cut = entries.at(CUT).y, copy = entries.at(COPY).y, paste = entries.at(PASTE).y,
                all = entries.at(SELECT_ALL).y;
    EXPECT_LT(cut, copy);
    EXPECT_LT(copy, paste);
    EXPECT_LT(paste, all);
    // copy - cut is the pitch of two adjacent plain entries; the same pitch between paste and all
    // would mean that nothing stands between them.
    EXPECT_GT(all - paste, copy - cut) << "the separator adds space before the last entry";
    ASSERT_NE(gui.menu_window(), nullptr);
    EXPECT_GE(gui.menu_window()->Size.x, 150.0f);
    // Equal lengths keep the shortcuts in one column when the font is fixed-width: "Copia" has 5
    // letters and 13 blanks, "Taglia" 6 and 12.
    for (const char* label : TextFields::LABELS) EXPECT_EQ(std::string(label).size(), 24u) << label;
}

TEST(EditMenu, EscapeClosesTheMenuWithoutARequest) {
    TextFields gui;
    gui.open_menu(A);
    ASSERT_NE(gui.menu_window(), nullptr);
    gui.press(ImGuiKey_Escape);
    EXPECT_EQ(gui.menu_window(), nullptr);
    EXPECT_FALSE(pending(gui.ctx()));
    EXPECT_EQ(gui.value(A), "Q1KMN");
}

TEST(EditMenu, ChoosingAnEntryClosesTheMenu) {
    TextFields gui;
    gui.choose(A, SELECT_ALL);
    EXPECT_EQ(gui.menu_window(), nullptr);
    // The field itself gets just the right click, the left one lands on the entry, so the focus
    // has to come from the action.
    EXPECT_TRUE(gui.active(A));
}

struct CutCopyCase {
    const char* label;
    int selected;  // characters selected at the end of "Q1KMN"
    const char* text;
    const char* clipboard;
    // Expected start and end after the action; equal ends such as {2, 2} mean a bare cursor with
    // nothing selected.
    Selection selection;
    friend std::ostream& operator<<(std::ostream& os, const CutCopyCase& c) {
        return os << c.label << " with " << c.selected << " selected";
    }
};

class CutAndCopy : public ::testing::TestWithParam<CutCopyCase> {};

TEST_P(CutAndCopy, TakeTheSelectionOrTheWholeText) {
    const CutCopyCase& c = GetParam();
    TextFields gui;
    // A known old value shows whether the action really wrote to the clipboard.
    gui.clipboard = "old";
    gui.place_cursor(A, c.selected, true);
    gui.choose(A, c.label);
    EXPECT_EQ(gui.value(A), c.text);
    EXPECT_EQ(gui.clipboard, c.clipboard);
    EXPECT_EQ(gui.selection(A), c.selection);
    EXPECT_TRUE(gui.active(A)) << "the field keeps the keyboard focus";
    EXPECT_EQ(gui.value(B), "JN45");
}

// With 3 selected, End puts the cursor at 5 and three Shift+Left presses take it to 2, so {2, 5}
// covers "KMN"; cutting that leaves "Q1" and the cursor at 2. With 0 selected the action takes all
// five characters.
INSTANTIATE_TEST_SUITE_P(
    EditMenu, CutAndCopy,
    ::testing::Values(CutCopyCase{COPY, 0, "Q1KMN", "Q1KMN", std::pair{0, 5}},  // and the whole text stays selected
                      CutCopyCase{COPY, 3, "Q1KMN", "KMN", std::pair{2, 5}},
                      CutCopyCase{CUT, 3, "Q1", "KMN", std::pair{2, 2}},  // nothing else selected first
                      CutCopyCase{CUT, 0, "", "Q1KMN", std::pair{0, 0}}));

struct PasteCase {
    // No value makes the clipboard getter return null, which is a different case from an empty
    // string.
    std::optional<std::string> clipboard;
    int left;  // cursor moves left from the end of "Q1KMN"
    bool select;
    const char* text;
    friend std::ostream& operator<<(std::ostream& os, const PasteCase& c) {
        return os << (c.clipboard ? "\"" + *c.clipboard + "\"" : "unreadable") << ", cursor " << c.left << " left"
                  << (c.select ? " selecting" : "");
    }
};

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, TypesTheClipboardAtTheCursorReplacingTheSelection) {
    const PasteCase& c = GetParam();
    TextFields gui;
    gui.place_cursor(A, c.left, c.select);
    // edited gathers InputText's result over all frames, so it is cleared after the cursor keys
    // and from here on reflects the paste alone.
    gui.edited[A] = false;
    gui.clipboard = c.clipboard;
    gui.choose(A, PASTE);
    EXPECT_EQ(gui.value(A), c.text);
    EXPECT_EQ(gui.edited[A], gui.value(A) != "Q1KMN") << "the caller of InputText sees the edit";
    EXPECT_EQ(gui.clipboard, c.clipboard) << "pasting leaves the clipboard alone";
    // The six frames inside choose must be enough for the request to finish, even when there was
    // nothing to paste.
    EXPECT_FALSE(wants_frame(gui.ctx()));
}

// Three moves left from 5 put the cursor at 2: without a selection "JN35" goes between "Q1" and
// "KMN", with one it replaces "KMN".
INSTANTIATE_TEST_SUITE_P(EditMenu, Paste,
                         ::testing::Values(PasteCase{std::nullopt, 0, false, "Q1KMN"},  // unreadable clipboard
                                           PasteCase{"", 3, true, "Q1KMN"},             // empty: nothing changes
                                           PasteCase{"JN35", 3, false, "Q1JN35KMN"},
                                           PasteCase{"JN35", 3, true, "Q1JN35"},
                                           PasteCase{"JN35", 0, false, "Q1KMNJN35"}));

class SelectAll : public ::testing::TestWithParam<bool> {};

TEST_P(SelectAll, FocusesTheFieldEvenWhenAnotherHadFocus) {
    TextFields gui;
    gui.b_in_own_window = GetParam();
    // The constructor drew B in the first window; this frame draws it where the flag now says and
    // refreshes rect[B], which the later clicks aim at.
    gui.frame();
    // The first window spans x from 0 to 360 and the second starts at 420, so the left edge tells
    // which one holds B.
    ASSERT_EQ(gui.rect[B].Min.x >= 420.0f, GetParam());
    gui.place_cursor(A, 2, false);
    ASSERT_TRUE(gui.active(A));
    gui.choose(B, SELECT_ALL);
    EXPECT_TRUE(gui.active(B));
    EXPECT_EQ(gui.selection(B), (std::pair{0, 4}));
    EXPECT_EQ(gui.value(A), "Q1KMN");
    EXPECT_EQ(gui.value(B), "JN45");
}

INSTANTIATE_TEST_SUITE_P(EditMenu, SelectAll, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FieldInAnotherWindow" : "FieldInTheSameWindow"; });

TEST(EditMenu, PasteIntoAFieldImGuiHoldsNoStateForGoesToTheEnd) {
    TextFields gui;
    gui.place_cursor(A, 2, false);  // the edit state is A's
    gui.clipboard = "JN35";
    // ImGui keeps one edit state, here A's with its cursor at 3, so B has no cursor of its own to
    // paste at.
    gui.choose(B, PASTE);
    EXPECT_EQ(gui.value(B), "JN45JN35");
    EXPECT_EQ(gui.value(A), "Q1KMN");
    EXPECT_TRUE(gui.active(B));
}

TEST(EditMenu, SelectAllWidensAPartialSelection) {
    TextFields gui;
    gui.place_cursor(B, 1, true);
    ASSERT_EQ(gui.selection(B), (std::pair{3, 4}));
    gui.choose(B, SELECT_ALL);
    EXPECT_EQ(gui.selection(B), (std::pair{0, 4}));
}

TEST(EditMenu, MacOsBehaviourUsesTheCommandKey) {
    TextFields gui;
    // With this flag ImGui takes its shortcuts with Super in place of Ctrl, so injected Ctrl keys
    // would copy nothing.
    gui.io().ConfigMacOSXBehaviors = true;
    gui.place_cursor(A, 0, false);
    gui.choose(A, COPY);
    EXPECT_EQ(gui.clipboard, "Q1KMN");
    EXPECT_EQ(gui.selection(A), (std::pair{0, 5}));
    EXPECT_FALSE(gui.io().KeySuper);
}

TEST(Request, TwoInOneFrameLeaveOnlyTheLast) {
    TextFields gui;
    gui.clipboard = "old";
    gui.frame([&] {
        request(gui.ctx(), gui.id[A], EditAction::Cut);
        request(gui.ctx(), gui.id[B], EditAction::SelectAll);
    });
    // Still pending, because this frame's injection ran before the two requests were made.
    EXPECT_EQ(pending(gui.ctx()), (Request{gui.id[B], EditAction::SelectAll}));
    gui.frames(6);
    EXPECT_EQ(gui.value(A), "Q1KMN");
    EXPECT_EQ(gui.clipboard, "old");
    EXPECT_TRUE(gui.active(B));
    EXPECT_EQ(gui.selection(B), (std::pair{0, 4}));
}

TEST(Request, IsCarriedOutOnce) {
    TextFields gui;
    gui.place_cursor(A, 0, false);
    gui.clipboard = "JN35";
    gui.choose(A, PASTE);
    // Many more frames than one action needs: a repeated paste would show as a second "JN35".
    gui.frames(20);
    EXPECT_EQ(gui.value(A), "Q1KMNJN35");

    gui.choose(A, COPY);
    ASSERT_EQ(gui.clipboard, "Q1KMNJN35");
    // Overwriting the clipboard makes a second copy visible, since it would put the field's text
    // back.
    gui.clipboard = "other";
    gui.frames(20);
    EXPECT_EQ(gui.clipboard, "other");
    EXPECT_FALSE(pending(gui.ctx()));
}

TEST(Request, WantsFramesUntilItsKeysAreReleased) {
    TextFields gui;
    gui.place_cursor(A, 0, false);
    gui.frame([&] { request(gui.ctx(), gui.id[A], EditAction::Copy); });
    int frames = 0;
    // The cap turns a request that never finishes into a failed test instead of an endless loop.
    while (wants_frame(gui.ctx()) && frames < 20) {
        gui.frame();
        ++frames;
    }
    EXPECT_FALSE(wants_frame(gui.ctx()));
    EXPECT_GE(frames, 3) << "Ctrl+A, then Ctrl+C, then the release";
    EXPECT_LT(frames, 20);
    EXPECT_EQ(gui.clipboard, "Q1KMN");
}

TEST(Request, LeavesTheKeyboardAsTheBackendSetIt) {
    TextFields gui;
    gui.place_cursor(A, 0, false);
    // Set directly, because press would clear KeyShift again after its key.
    gui.io().KeyShift = true;  // the operator holds Shift while using the menu
    gui.frame([&] { request(gui.ctx(), gui.id[A], EditAction::Cut); });
    gui.frames(6);
    EXPECT_EQ(gui.value(A), "") << "the shortcut is taken with Shift cleared";
    EXPECT_TRUE(gui.io().KeyShift);
    EXPECT_FALSE(gui.io().KeyCtrl);
    for (ImGuiKey key : {ImGuiKey_A, ImGuiKey_X}) EXPECT_FALSE(gui.io().KeysDown[gui.io().KeyMap[key]]);
}

TEST(Request, ForAFieldNotDrawnNextFrameGoesNowhere) {
    TextFields gui;
    gui.clipboard = "old";
    gui.place_cursor(A, 3, true);
    gui.frame([&] { request(gui.ctx(), gui.id[A], EditAction::Cut); });
    // The request was made in the frame just drawn, so hiding A now means that its keys would
    // arrive while no field takes them.
    gui.drawn[A] = false;
    gui.frames(3);
    // Drawing A again must not revive the request; a late Cut would take the selected "KMN".
    gui.drawn[A] = true;
    gui.frames(6);
    EXPECT_EQ(gui.value(A), "Q1KMN");
    EXPECT_EQ(gui.clipboard, "old");
    EXPECT_FALSE(gui.active(A));
    EXPECT_FALSE(wants_frame(gui.ctx()));
}

TEST(Request, BelongsToItsOwnContext) {
    TextFields first;
    first.frame([&] { request(first.ctx(), first.id[A], EditAction::Copy); });
    TextFields second;
    EXPECT_FALSE(pending(second.ctx()));
    EXPECT_TRUE(pending(first.ctx()));
    ImGui::SetCurrentContext(&first.ctx());
}

TEST(ClipboardText, ReadsImGuisClipboardAndSaysWhenItCannot) {
    TextFields gui;
    gui.clipboard = "JN35";
    EXPECT_EQ(clipboard_text(gui.ctx()), "JN35");
    gui.clipboard.reset();
    EXPECT_EQ(clipboard_text(gui.ctx()), std::nullopt);
    // With no getter installed the answer must be nullopt too, without a call through the null
    // pointer.
    gui.io().GetClipboardTextFn = nullptr;
    EXPECT_EQ(clipboard_text(gui.ctx()), std::nullopt);
}

}  // namespace
}  // namespace kyb_wom::editmenu
