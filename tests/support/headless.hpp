#pragma once
// Driving the application without a window: an ImGui context with a display size and a built font atlas
// (the program's own fonts, built once per test program), frames run by hand, and a shell frame that records
// what the application asked of it. Time comes from platform::ScopedTestClock.

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kyb_app.hpp"
#include "app/shell/shell.hpp"
#include "app/ui/fonts.hpp"
#include "jtalert/jtalert.hpp"

namespace kyb_wom::testing {

// A shell frame that records every request; a test hands it a picture to deliver as the next screenshot.
class FakeFrame : public app::shell::Frame {
public:
    void request_repaint_after(double seconds) override { repaint_after.push_back(seconds); }
    void request_repaint() override { ++repaints; }
    void request_screenshot() override { ++screenshot_requests; }
    std::optional<app::shell::Image> take_screenshot() override { return std::exchange(picture, std::nullopt); }
    void close() override { closed = true; }
    void set_title(const std::string& title) override { titles.push_back(title); }

    std::vector<double> repaint_after;
    int repaints = 0;
    int screenshot_requests = 0;
    bool closed = false;
    std::vector<std::string> titles;
    std::optional<app::shell::Image> picture;  // handed out by the next take_screenshot
};

// The atlas with the program's fonts, built on first use and shared by every context of the test program.
inline ImFontAtlas& shared_font_atlas() {
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas();
        app::install_fonts(a);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        a->GetTexDataAsRGBA32(&pixels, &w, &h);
        return a;
    }();
    return *atlas;
}

// An ImGui context of the given display size for the life of the object.
class Headless {
public:
    explicit Headless(float width = 1440.0f, float height = 900.0f) {
        // A test program cannot stand in for the station: no companion copies of it (a test sets one).
        jtalert::set_copy_source(std::filesystem::path());
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext(&shared_font_atlas());
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
    }
    ~Headless() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // One GUI frame around `body`.
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    // One frame of the application.
    void frame(app::KybApp& application, FakeFrame& shell_frame) {
        frame([&] { application.update(shell_frame); });
    }
    // The draw data of the last frame.
    static ImDrawData* draw_data() { return ImGui::GetDrawData(); }

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

}  // namespace kyb_wom::testing
