#pragma once
// A small application for the real shell: each test scripts its frames with lambdas and reads what happened
// from a record that outlives the application object.

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell.hpp"

namespace kyb_wom::app::shell::testing {

// Frames after which a test that has not finished closes the window on its own.
constexpr int FRAME_LIMIT = 600;

struct Script {
    std::function<void(Frame&, int frame_no)> update;
    std::function<void()> raw_input;
    std::function<void()> on_exit;
    std::function<void()> on_drop;
    std::array<float, 4> clear{0.2f, 0.4f, 0.6f, 1.0f};
};

class ScriptedApp final : public App {
public:
    explicit ScriptedApp(Script script) : script_(std::move(script)) {}
    ~ScriptedApp() override {
        if (script_.on_drop) script_.on_drop();
    }
    void update(Frame& frame) override {
        ++frames_;
        if (script_.update) script_.update(frame, frames_);
        if (frames_ >= FRAME_LIMIT) frame.close();
    }
    void on_exit() override {
        if (script_.on_exit) script_.on_exit();
    }
    std::array<float, 4> clear_color() const override { return script_.clear; }
    void raw_input_hook() override {
        if (script_.raw_input) script_.raw_input();
    }

private:
    Script script_;
    int frames_ = 0;
};

inline WindowOptions small_window(const std::string& title = "Prova della shell") {
    WindowOptions o;
    o.title = title;
    o.width = 640;
    o.height = 480;
    o.min_width = 320;
    o.min_height = 240;
    return o;
}

inline util::Status run_script(const WindowOptions& options, Script script) {
    return run(options, [&] { return std::make_unique<ScriptedApp>(std::move(script)); });
}

// A run of the shell that ended normally, or the shell's reason.
inline ::testing::AssertionResult ran(const util::Status& status) {
    if (status) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the shell did not run: " << status.error();
}

// Where the GUI tests leave their pictures for a person to look at (the folder is made here).
inline std::filesystem::path screen_path(const std::string& name) {
    const auto dir = std::filesystem::path(KYB_BINARY_DIR) / "screens";
    std::filesystem::create_directories(dir);
    return dir / name;
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline Rgba pixel(const Image& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

}  // namespace kyb_wom::app::shell::testing
