// The edit menu in the real window under X: the mouse through xdotool, the keyboard and clipboard through GLFW.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/shell.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::editmenu {
namespace {

// Serves both as the window's title and, between ^ and $, as the pattern of the xdotool search. It
// stands in single quotes on a shell line, so it must hold no single quote and no character
// special to a regular expression.
constexpr const char* TITLE = "Prova del menu dei campi";
// choose() hashes this text into the entry's ID, so it must equal the menu's label byte for byte,
// the run of spaces included.
constexpr const char* COPY = "Copia             Ctrl+C";
constexpr const char* PASTE = "Incolla           Ctrl+V";
// Ends a run whose step never completes; at 5 ms a frame this is about 7.5 s.
constexpr int FRAME_LIMIT = 1500;

// What the operator does, one step after the other, each once its condition holds.
enum class Step { FindWindow, CopyFromA, WaitCopied, ClickIntoB, EndOfB, PasteIntoB, WaitPasted, Done };

struct Outcome {
    bool window_found = false;
    std::string clipboard_after_copy;
    // Stays empty when field A does not own ImGui's text state at that moment, and the test's
    // comparison with {0, 5} then fails.
    std::optional<std::pair<int, int>> selection_after_copy;
    std::string b_after_paste;
    std::string failed_at;
};

class MenuApp final : public app::shell::App {
public:
    explicit MenuApp(Outcome& outcome) : outcome_(outcome) {}

    void raw_input_hook() override { inject(*ImGui::GetCurrentContext(), clipboard_text); }
    std::array<float, 4> clear_color() const override { return {0.1f, 0.1f, 0.1f, 1.0f}; }

    void update(app::shell::Frame& frame) override {
        ++frame_no_;
        // Drawn before operate(), which aims the mouse at the centres and compares the IDs stored
        // here.
        draw_fields();
        operate();
        if (step_ == Step::Done || frame_no_ >= FRAME_LIMIT) {
            // A timeout writes the step's name over an xdotool command noted earlier, since a
            // failed command does not itself end the run.
            if (step_ != Step::Done) outcome_.failed_at = step_name();
            frame.close();
        }
        frame.request_repaint_after(0.005);
    }

private:
    void draw_fields() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("campi", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        for (int i = 0; i < 2; ++i) {
            // Both fields carry the label "##campo"; the pushed index keeps their IDs apart.
            ImGui::PushID(i);
            ImGui::SetNextItemWidth(300);
            editmenu::edit_menu(ImGui::InputText("##campo", text_[i].data(), text_[i].size()));
            // The ID and rectangle are those of ImGui's last item, so this relies on edit_menu()
            // leaving the input field as that item.
            id_[i] = ImGui::GetItemID();
            centre_[i] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()).GetCenter();
            ImGui::PopID();
        }
        ImGui::End();
    }

    // Runs xdotool on our window, which its search puts first on xdotool's window stack (%1). False when xdotool
    // fails, e.g. finds no such window.
    bool xdo(const std::string& commands) {
        // The call blocks the frame until xdotool ends, so the window handles the events sent here
        // in later frames. With empty commands it only searches.
        const std::string line =
            std::string("xdotool search --name '^") + TITLE + "$' " + commands + " >/dev/null 2>&1";
        if (std::system(line.c_str()) == 0) return true;
        outcome_.failed_at = "xdotool " + commands;
        return false;
    }
    void mouse_to(ImVec2 at) {
        xdo("mousemove --window %1 " + std::to_string(static_cast<int>(at.x)) + " " +
            std::to_string(static_cast<int>(at.y)));
    }

    // Right-clicks the field, then walks the mouse down the open menu until the entry is hovered and clicks it.
    // Returns true once the click is sent.
    bool choose(int field, const char* label) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Zero means no menu has been asked for. The count then stays above zero until the entry
        // is clicked, so the right click is sent once.
        if (menu_frames_ == 0) {
            mouse_to(centre_[field]);
            xdo("click --window %1 3");
            menu_frames_ = 1;
            return false;
        }
        ImGuiWindow* popup = g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
        // The count rises only while the popup is active: from 1 it goes to 2 and 3, which return,
        // and the third such frame goes on with 4.
        if (!popup || !popup->Active || ++menu_frames_ < 4) return false;
        // An entry's ID is its label hashed with the popup window's ID as seed, which holds only
        // while the menu adds the entry with no further ID pushed.
        if (g.HoveredIdPreviousFrame == ImHashStr(label, 0, popup->ID)) {
            xdo("click --window %1 1");
            menu_frames_ = 0;
            scan_y_ = 0;
            return true;
        }
        // Zero marks a walk not yet begun. With the popup's top at 40 the mouse goes to 43, then
        // 45, 47 and so on, one move a frame. Nothing stops it at the bottom, so a label that is
        // never hovered runs into FRAME_LIMIT.
        if (scan_y_ == 0) scan_y_ = popup->Pos.y + 1;
        scan_y_ += 2;
        mouse_to(ImVec2(popup->Pos.x + popup->Size.x / 2, scan_y_));
        return false;
    }

    // Counts the frames spent in a waiting step; true once `frames` have passed.
    bool waited(int frames) { return ++waited_ >= frames; }
    void next(Step step, int pause_frames = 0) {
        step_ = step;
        waited_ = 0;
        pause_ = pause_frames;
    }

    void operate() {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // A pause of 10 skips ten calls, and the step runs on the eleventh.
        if (pause_ > 0) {
            --pause_;
            return;
        }
        switch (step_) {
            case Step::FindWindow:
                if (frame_no_ < 5) return;
                outcome_.window_found = xdo("");
                next(outcome_.window_found ? Step::CopyFromA : Step::Done);
                return;
            case Step::CopyFromA:
                if (choose(0, COPY)) next(Step::WaitCopied);
                return;
            case Step::WaitCopied: {
                const char* clip = ImGui::GetClipboardText();
                // Goes on with the expected text or after 60 frames, and records whatever is
                // there, so a wrong copy shows up as a text mismatch and not as a timeout.
                if (!(clip && std::string(clip) == "Q1KMN") && !waited(60)) return;
                outcome_.clipboard_after_copy = clip ? clip : "";
                const ImGuiInputTextState& s = g.InputTextState;
                // The selection's start lies after its end when it was made backwards, hence min
                // and max; all of "Q1KMN" gives {0, 5}.
                if (s.ID == id_[0])
                    outcome_.selection_after_copy = std::pair{std::min(s.Stb.select_start, s.Stb.select_end),
                                                              std::max(s.Stb.select_start, s.Stb.select_end)};
                // Replaces the copied call, so the paste must bring in what the clipboard holds
                // now and not the text of the earlier copy.
                ImGui::SetClipboardText("JN35");
                next(Step::ClickIntoB);
                return;
            }
            case Step::ClickIntoB:
                mouse_to(centre_[1]);
                xdo("click --window %1 1");
                next(Step::EndOfB, 10);
                return;
            case Step::EndOfB:
                // Moves the caret behind "JN45", so that the paste appends and gives "JN45JN35".
                xdo("key --window %1 End");
                next(Step::PasteIntoB, 10);
                return;
            case Step::PasteIntoB:
                if (choose(1, PASTE)) next(Step::WaitPasted);
                return;
            case Step::WaitPasted:
                if (std::string(text_[1].data()) != "JN45JN35" && !waited(60)) return;
                outcome_.b_after_paste = text_[1].data();
                next(Step::Done);
                return;
            case Step::Done:
                return;
        }
    }

    std::string step_name() const {
        // Indexed by the value of Step, so the names must keep the enum's order and number.
        constexpr std::array<const char*, 8> names{"FindWindow", "CopyFromA",  "WaitCopied", "ClickIntoB",
                                                   "EndOfB",     "PasteIntoB", "WaitPasted", "Done"};
        return names[static_cast<int>(step_)];
    }

    // Belongs to the test body, which reads it after run() has returned.
    Outcome& outcome_;
    int frame_no_ = 0;
    Step step_ = Step::FindWindow;
    int menu_frames_ = 0;
    float scan_y_ = 0;
    int waited_ = 0;
    int pause_ = 0;
    // Each buffer holds 63 characters and the terminating zero.
    std::array<std::array<char, 64>, 2> text_{{{"Q1KMN"}, {"JN45"}}};
    std::array<ImGuiID, 2> id_{};
    std::array<ImVec2, 2> centre_{};
};

TEST(EditMenuInTheRealWindow, CopyThenPasteIntoAnotherFieldThroughTheSystemClipboard) {
    Outcome outcome;
    app::shell::WindowOptions options;
    options.title = TITLE;
    options.width = 640;
    options.height = 360;
    options.min_width = 320;
    options.min_height = 240;
    const util::Status status = app::shell::run(options, [&] { return std::make_unique<MenuApp>(outcome); });
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(outcome.window_found) << "xdotool found no window titled " << TITLE;
    EXPECT_EQ(outcome.failed_at, "");
    EXPECT_EQ(outcome.clipboard_after_copy, "Q1KMN");
    EXPECT_EQ(outcome.selection_after_copy, (std::pair{0, 5}));
    EXPECT_EQ(outcome.b_after_paste, "JN45JN35");
}

}  // namespace
}  // namespace kyb_wom::editmenu
