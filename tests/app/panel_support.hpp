#pragma once
// Driving the main window's widgets in headless frames: a widget is named by its window and its id path (the
// labels and ids pushed on the way to it), and clicked or typed into through ImGui's own activation, the path
// a keyboard activation of a focused widget takes.

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "engine_support.hpp"

namespace kyb_wom::app {

using IdPart = std::variant<std::string_view, int>;

// The first window whose name begins with `prefix` (a child window is named "Parent/child_XXXXXXXX").
inline ImGuiWindow* window_named(std::string_view prefix) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).starts_with(prefix)) return w;
    return nullptr;
}

// The id ImGui gives a widget reached through `parts` in `window`.
inline ImGuiID widget_id(const ImGuiWindow* window, std::initializer_list<IdPart> parts) {
    ImGuiID id = window->ID;
    for (const IdPart& p : parts) {
        if (const auto* s = std::get_if<std::string_view>(&p))
            id = ImHashStr(s->data(), s->size(), id);
        else
            id = ImHashData(&std::get<int>(p), sizeof(int), id);
    }
    return id;
}

// A device lister that counts its listings and answers with one named device each way.
struct CountingLister {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    DeviceLister::ListFn fn() const {
        return [c = count] {
            ++*c;
            return DeviceLists{{"Ingresso contato"}, {"Uscita contata"}};
        };
    }
};

// Waits for the listings asked for so far and takes their answer, as the frames would.
inline void settle_device_lists(KybApp& app) {
    for (int i = 0; i < 10000 && app.device_lister.busy(); ++i) {
        app.take_device_lists();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct PanelTest : EngineTest {
    // Screenshot mode leaves the transmit audio alone, so that a planned transmission is not abandoned for
    // want of a sound card.
    virtual bool without_audio() const { return false; }

    void SetUp() override {
        EngineTest::SetUp();
        if (without_audio()) {
            app = KybApp::create(home.root() / "never-written.png", [](int) {});
            app->capture.reset();
            app->audio_source = 2;
            app->current_toast.reset();
        }
        // Tall enough that the whole side panel is on screen: ImGui skips widgets it clips.
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);
        frame_once();
    }
    void frame_once() { gui.frame(*app, frame); }

    ImGuiID side(std::initializer_list<IdPart> parts) const {
        const ImGuiWindow* w = window_named("##side_panel/content_");
        EXPECT_NE(w, nullptr);
        return w ? widget_id(w, parts) : 0;
    }
    ImGuiID in_window(std::string_view name, std::initializer_list<IdPart> parts) const {
        const ImGuiWindow* w = window_named(name);
        EXPECT_NE(w, nullptr) << name;
        return w ? widget_id(w, parts) : 0;
    }
    // A click on the widget in the next frame.
    void click(ImGuiID id) {
        GImGui->NavNextActivateId = id;
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_None;
        frame_once();
    }
    // Starts editing the widget as text (all of it selected), then types `text` over it.
    void type(ImGuiID id, std::string_view text) {
        GImGui->NavNextActivateId = id;
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        frame_once();
        ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
        frame_once();
    }
    // Ends the edit in progress, as a click elsewhere would.
    void leave_field() {
        ImGui::ClearActiveID();
        frame_once();
    }
    std::string toast_text() const { return app->current_toast ? app->current_toast->text : std::string(); }
};

}  // namespace kyb_wom::app
