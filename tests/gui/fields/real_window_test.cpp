// Number and text fields in the real window under X, used as a newcomer would: a click (or a double click)
// into a number lets the number be typed, dragging still changes it, and Ctrl+A right after clicking into a
// text field selects its text. The mouse and the keys go through xdotool, so they reach the program as X
// events, in bursts while it is busy, as a fast typist's keys do.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/shell.hpp"
#include "app/ui/ui_kit.hpp"

namespace kyb_wom::app::ui {
namespace {

constexpr const char* TITLE = "Prova dei campi numerici";
constexpr int FRAME_LIMIT = 2000;

// What the operator does in turn; each step is an xdotool command, then a few frames for the window to follow.
enum class Step {
    FindWindow,
    ClickPort,
    TypePort,
    DoubleClickPower,
    TypePower,
    DragWatchdog,
    ClickCall,
    SelectAll,
    TypeCall,
    Done
};

struct Outcome {
    bool window_found = false;
    std::uint16_t port = 4532;
    std::uint32_t power = 50;
    std::uint32_t watchdog = 6;
    bool watchdog_typing = false;  // a drag must not open the field for typing
    std::string call = "Q1KMN";
    std::string failed_at;
};

class FieldsApp final : public shell::App {
public:
    explicit FieldsApp(Outcome& outcome) : out_(outcome) {}
    std::array<float, 4> clear_color() const override { return {0.1f, 0.1f, 0.1f, 1.0f}; }

    void update(shell::Frame& frame) override {
        ++frame_no_;
        draw();
        if (--pause_ <= 0) operate();
        if ((step_ == Step::Done && pause_ <= 0) || frame_no_ >= FRAME_LIMIT) {
            if (step_ != Step::Done) out_.failed_at = std::to_string(static_cast<int>(step_));
            frame.close();
        }
        frame.request_repaint_after(0.005);
    }

private:
    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("campi", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        drag_u16("##port", out_.port, 0.25f, 1, 65535, "%lld", 90.0f);
        centre_[0] = centre();
        drag_u32("##power", out_.power, 0.25f, 0, 2000, "%lld W", 90.0f);
        centre_[1] = centre();
        drag_u32("##watchdog", out_.watchdog, 0.25f, 0, 99, "%lld min", 90.0f);
        centre_[2] = centre();
        if (ImGui::TempInputIsActive(ImGui::GetItemID())) out_.watchdog_typing = true;
        text_field("##call", out_.call, 200.0f);
        centre_[3] = centre();
        ImGui::End();
    }
    static ImVec2 centre() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()).GetCenter(); }

    bool xdo(const std::string& commands) {
        const std::string line =
            std::string("xdotool search --name '^") + TITLE + "$' " + commands + " >/dev/null 2>&1";
        if (std::system(line.c_str()) == 0) return true;
        out_.failed_at = "xdotool " + commands;
        return false;
    }
    std::string at(int field, int dx = 0) const {
        return "mousemove --window %1 " + std::to_string(static_cast<int>(centre_[field].x) + dx) + " " +
               std::to_string(static_cast<int>(centre_[field].y));
    }
    void next(Step step) {
        step_ = step;
        pause_ = 15;
    }

    void operate() {
        switch (step_) {
            case Step::FindWindow:
                if (frame_no_ < 5) return;
                out_.window_found = xdo("");
                next(out_.window_found ? Step::ClickPort : Step::Done);
                return;
            case Step::ClickPort:
                xdo(at(0) + " click --window %1 1");
                next(Step::TypePort);
                return;
            case Step::TypePort:
                xdo("type --window %1 47321 key --window %1 Return");
                next(Step::DoubleClickPower);
                return;
            case Step::DoubleClickPower:
                xdo(at(1) + " click --window %1 --repeat 2 --delay 80 1");
                next(Step::TypePower);
                return;
            case Step::TypePower:
                xdo("type --window %1 100 key --window %1 Return");
                next(Step::DragWatchdog);
                return;
            case Step::DragWatchdog:
                // Pressed, moved 40 pixels in frames of their own and let go: at 0.25 a pixel, ten minutes more.
                if (drag_step_ == 0) xdo(at(2) + " mousedown --window %1 1");
                if (drag_step_ > 0 && drag_step_ <= 4) xdo(at(2, 10 * drag_step_));
                if (drag_step_ == 5) xdo("mouseup --window %1 1");
                pause_ = 5;
                if (++drag_step_ > 5) next(Step::ClickCall);
                return;
            case Step::ClickCall:
                xdo(at(3) + " click --window %1 1");
                next(Step::SelectAll);
                return;
            case Step::SelectAll:
                xdo("key --window %1 ctrl+a");
                next(Step::TypeCall);
                return;
            case Step::TypeCall:
                xdo("type --window %1 q2tor");
                next(Step::Done);
                return;
            case Step::Done:
                return;
        }
    }

    Outcome& out_;
    int frame_no_ = 0;
    int pause_ = 0;
    int drag_step_ = 0;
    Step step_ = Step::FindWindow;
    std::array<ImVec2, 4> centre_{};
};

TEST(FieldsInTheRealWindow, NumbersAreTypedAfterAClickAndCtrlASelectsAtOnce) {
    Outcome out;
    shell::WindowOptions options;
    options.title = TITLE;
    options.width = 480;
    options.height = 320;
    options.min_width = 320;
    options.min_height = 240;
    const util::Status status = shell::run(options, [&] { return std::make_unique<FieldsApp>(out); });
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(out.window_found) << "xdotool found no window titled " << TITLE;
    EXPECT_EQ(out.failed_at, "");
    EXPECT_EQ(out.port, 47321) << "a click, then the number typed over the old one";
    EXPECT_EQ(out.power, 100u) << "a double click, then the number typed";
    EXPECT_GE(out.watchdog, 12u) << "a drag still changes the value";
    EXPECT_FALSE(out.watchdog_typing) << "a drag does not open the field for typing";
    EXPECT_EQ(out.call, "q2tor") << "the first Ctrl+A after the click selected the old call";
}

}  // namespace
}  // namespace kyb_wom::app::ui
