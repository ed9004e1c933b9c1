// The frame loop of the real window: repaint pacing, closing, the raw-input hook, textures, title and focus.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "scripted_app.hpp"

namespace kyb_wom::app::shell::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

double seconds_since(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

// Frames drawn in one second while the application asks for a repaint after `delay` and nothing else happens.
int frames_in_one_second(double delay) {
    std::optional<SteadyClock::time_point> start;
    int frames = 0;
    Script s;
    s.update = [&](Frame& f, int) {
        if (!start) start = SteadyClock::now();
        if (seconds_since(*start) >= 1.0) {
            f.close();
            return;
        }
        ++frames;
        f.request_repaint_after(delay);
    };
    EXPECT_TRUE(ran(run_script(small_window(), s)));
    return frames;
}

TEST(Repaint, IdleFramesComeAtTheRequestedDelay) {
    struct Case {
        double delay;
        int low, high;
    };
    for (const Case& c : {Case{0.033, 26, 33}, Case{0.1, 9, 11}, Case{0.25, 4, 5}}) {
        const int fps = frames_in_one_second(c.delay);
        EXPECT_GE(fps, c.low) << "delay " << c.delay;
        EXPECT_LE(fps, c.high) << "delay " << c.delay << ": the loop does not wait";
    }
}

TEST(Repaint, WithoutARequestTheLoopSleepsUntilAnEvent) {
    // Events of the window's own start-up may bring a frame or two at first; after that, nothing until woken.
    static constexpr double QUIET_FROM = 0.15, WAKE_AT = 0.6;
    std::optional<SteadyClock::time_point> start;
    std::vector<double> frame_times;
    std::thread waker;
    Script s;
    s.update = [&](Frame& f, int) {
        if (!start) {
            start = SteadyClock::now();
            waker = std::thread([] {
                std::this_thread::sleep_for(std::chrono::duration<double>(WAKE_AT));
                glfwPostEmptyEvent();
            });
        }
        frame_times.push_back(seconds_since(*start));
        if (frame_times.back() >= WAKE_AT) f.close();
    };
    ASSERT_TRUE(ran(run_script(small_window(), s)));
    waker.join();
    ASSERT_GE(frame_times.back(), WAKE_AT) << "the loop ended before it was woken";
    const auto quiet =
        std::count_if(frame_times.begin(), frame_times.end(), [&](double t) { return t > QUIET_FROM && t < WAKE_AT; });
    EXPECT_EQ(quiet, 0) << "frames came without input or request";
    EXPECT_LE(frame_times.size(), 4u);
}

TEST(Repaint, EarliestRequestOfAFrameWins) {
    std::optional<SteadyClock::time_point> start;
    double gap = 0;
    Script s;
    s.update = [&](Frame& f, int n) {
        if (n == 1) {
            start = SteadyClock::now();
            f.request_repaint_after(2.0);
            f.request_repaint_after(0.05);
            f.request_repaint_after(1.0);
        } else {
            gap = seconds_since(*start);
            f.close();
        }
    };
    ASSERT_TRUE(ran(run_script(small_window(), s)));
    EXPECT_GE(gap, 0.04);
    EXPECT_LT(gap, 0.5);
}

TEST(Closing, OnExitOnceThenTheApplicationIsDroppedBeforeRunReturns) {
    enum class Route { AppCloses, WindowCloses };
    for (Route route : {Route::AppCloses, Route::WindowCloses}) {
        std::vector<std::string> events;
        Script s;
        s.update = [&](Frame& f, int n) {
            events.push_back("frame");
            if (n < 3) {
                f.request_repaint();
            } else if (route == Route::AppCloses) {
                f.close();
            } else {
                glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
            }
        };
        s.on_exit = [&] { events.push_back("exit"); };
        s.on_drop = [&] { events.push_back("drop"); };
        ASSERT_TRUE(ran(run_script(small_window(), s)));
        EXPECT_EQ(events, (std::vector<std::string>{"frame", "frame", "frame", "exit", "drop"}));
    }
}

TEST(Closing, ApplicationThatCannotStartIsAnError) {
    auto st = run(small_window(), [] { return std::unique_ptr<App>(); });
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().empty());
}

TEST(RawInput, HookRunsBeforeEachFrameAndItsEventsReachTheFrame) {
    std::vector<std::string> order;
    int hooks = 0;
    std::string typed;
    Script s;
    s.raw_input = [&] {
        ++hooks;
        order.push_back("hook");
        if (hooks == 4) ImGui::GetIO().AddInputCharacter('Z');
    };
    s.update = [&](Frame& f, int n) {
        order.push_back("frame");
        static char buf[32];
        if (n == 1) {
            buf[0] = '\0';
            ImGui::SetNextWindowFocus();
        }
        ImGui::Begin("Testo");
        if (n <= 2) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##t", buf, sizeof buf);
        ImGui::End();
        typed = buf;
        if (n >= 8) f.close();
        f.request_repaint();
    };
    ASSERT_TRUE(ran(run_script(small_window(), s)));
    EXPECT_EQ(typed, "Z");
    ASSERT_GE(order.size(), 4u);
    for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
        EXPECT_EQ(order[i], "hook");
        EXPECT_EQ(order[i + 1], "frame");
    }
}

Image filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = r;
        img.rgba[i + 1] = g;
        img.rgba[i + 2] = b;
        img.rgba[i + 3] = 255;
    }
    return img;
}

// Left half red, right half green.
Image halves(int w, int h) {
    Image img = filled(w, h, 255, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            img.rgba[i] = 0;
            img.rgba[i + 1] = 255;
        }
    return img;
}

TEST(Textures, UploadDrawUpdateResizeAndFree) {
    // Each step: what the texture is changed to before the picture, and the colours expected at two spots.
    struct Step {
        std::optional<Image> change;
        Rgba left, right;
        int width;
    };
    std::vector<Step> steps;
    steps.push_back({std::nullopt, {255, 0, 0, 255}, {0, 255, 0, 255}, 64});
    steps.push_back({filled(64, 64, 0, 0, 255), {0, 0, 255, 255}, {0, 0, 255, 255}, 64});
    steps.push_back({filled(32, 16, 255, 255, 0), {255, 255, 0, 255}, {255, 255, 0, 255}, 32});

    Texture texture;
    unsigned first_id = 0;
    std::vector<Image> shots;
    std::vector<int> widths;
    std::size_t step = 0;
    bool freed = false;
    auto create = [&]() -> std::unique_ptr<App> {
        texture = upload_texture(halves(64, 64));
        first_id = texture.id;
        Script s;
        s.update = [&](Frame& f, int n) {
            ImGui::GetForegroundDrawList()->AddImage(texture.imgui_id(), ImVec2(100, 100), ImVec2(164, 164));
            if (auto img = f.take_screenshot()) {
                shots.push_back(std::move(*img));
                widths.push_back(texture.width);
                if (++step == steps.size()) {
                    free_texture(texture);
                    freed = texture.id == 0;
                    f.close();
                    return;
                }
            }
            if (n % 3 == 0 && shots.size() == step) {
                if (steps[step].change) update_texture(texture, *steps[step].change);
                f.request_screenshot();
            }
            f.request_repaint();
        };
        return std::make_unique<ScriptedApp>(s);
    };
    ASSERT_TRUE(ran(run(small_window(), create)));
    EXPECT_NE(first_id, 0u);
    EXPECT_TRUE(freed);
    ASSERT_EQ(shots.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(pixel(shots[i], 110, 132), steps[i].left) << "step " << i;
        EXPECT_EQ(pixel(shots[i], 154, 132), steps[i].right) << "step " << i;
        EXPECT_EQ(pixel(shots[i], 90, 132), (Rgba{51, 102, 153, 255})) << "step " << i << ": outside the image";
        EXPECT_EQ(widths[i], steps[i].width) << "step " << i;
    }
    ASSERT_TRUE(save_image(screen_path("shell_texture.png"), shots[0]));
}

// Output of a command line, first line only.
std::string first_line_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        if (fgets(buf, sizeof buf, p)) out = buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// What xdotool sees of the window: its id found by title, and the id of the focused window.
struct SeenFromX {
    std::string found_id;
    std::string focused_id;
    std::string geometry;  // "Geometry: WxH"
    std::string wm_class;
    std::string icon;  // the start of _NET_WM_ICON: width, height, pixels
};

SeenFromX look_from_x(WindowOptions options, const std::string& new_title) {
    SeenFromX seen;
    Script s;
    s.update = [&](Frame& f, int n) {
        if (n == 1) f.set_title(new_title);
        if (n == 10) {
            seen.found_id = first_line_of("xdotool search --name '^" + new_title + "$' 2>/dev/null");
            seen.focused_id = first_line_of("xdotool getwindowfocus 2>/dev/null");
            if (!seen.found_id.empty()) {
                const std::string id = seen.found_id;
                seen.geometry = first_line_of("xdotool getwindowgeometry " + id + " 2>/dev/null | grep Geometry");
                seen.wm_class = first_line_of("xprop -id " + id + " WM_CLASS 2>/dev/null");
                seen.icon = first_line_of("xprop -id " + id + " _NET_WM_ICON 2>/dev/null | head -c 60");
            }
            f.close();
        }
        f.request_repaint_after(0.01);
    };
    EXPECT_TRUE(ran(run_script(options, s)));
    return seen;
}

TEST(Window, TitleChangesAndNormalWindowTakesTheFocus) {
    const auto seen = look_from_x(small_window("Titolo iniziale"), "Prova città — finestra");
    ASSERT_FALSE(seen.found_id.empty()) << "xdotool found no window with the new title";
    EXPECT_EQ(seen.focused_id, seen.found_id);
}

TEST(Window, ScreenshotModeWindowDoesNotTakeTheFocus) {
    WindowOptions o = small_window("Titolo iniziale");
    o.screenshot_mode = true;
    const auto seen = look_from_x(o, "Prova senza fuoco");
    ASSERT_FALSE(seen.found_id.empty()) << "xdotool found no window with the new title";
    EXPECT_NE(seen.focused_id, seen.found_id);
}

TEST(Window, SizeClassAndIconFromTheOptions) {
    WindowOptions o = small_window("Titolo iniziale");
    o.width = 700;
    o.height = 500;
    o.app_name = "KYB-WOM";
    o.icon = Image{2, 3, std::vector<std::uint8_t>(2 * 3 * 4, 200)};
    const auto seen = look_from_x(o, "Prova con icona");
    ASSERT_FALSE(seen.found_id.empty()) << "xdotool found no window with the new title";
    EXPECT_NE(seen.geometry.find("700x500"), std::string::npos) << seen.geometry;
    EXPECT_NE(seen.wm_class.find("\"KYB-WOM\", \"KYB-WOM\""), std::string::npos) << seen.wm_class;
    EXPECT_NE(seen.icon.find("Icon (2 x 3)"), std::string::npos) << seen.icon;
}

// The window's size, the pointer and the keys reach ImGui from the window's events alone (the shell asks the
// X server for none of them per frame): a resize, a pointer move, a click and a key from outside.
TEST(Window, SizePointerAndKeysReachTheFrameFromTheWindowsEvents) {
    struct Seen {
        ImVec2 size, pointer;
        bool clicked = false;
        std::string typed;
    } seen;
    Script s;
    s.update = [&](Frame& f, int n) {
        const ImGuiIO& io = ImGui::GetIO();
        if (n == 5) {
            const std::string id = first_line_of("xdotool search --name '^Prova degli eventi$' 2>/dev/null");
            (void)std::system(("xdotool windowsize " + id + " 520 410 mousemove --window " + id +
                               " 123 45 click 1 type 'q'").c_str());
        }
        if (n > 5) {
            seen.size = io.DisplaySize;
            seen.pointer = io.MousePos;
            seen.clicked = seen.clicked || io.MouseClicked[0];
            for (ImWchar c : io.InputQueueCharacters) seen.typed += static_cast<char>(c);
        }
        ImGui::Begin("eventi");
        ImGui::End();
        if (n >= 120 || (seen.size.x == 520 && seen.typed == "q" && seen.clicked)) f.close();
        f.request_repaint_after(0.01);
    };
    ASSERT_TRUE(ran(run_script(small_window("Prova degli eventi"), s)));
    EXPECT_EQ(seen.size.x, 520.0f);
    EXPECT_EQ(seen.size.y, 410.0f);
    EXPECT_EQ(seen.pointer.x, 123.0f);
    EXPECT_EQ(seen.pointer.y, 45.0f);
    EXPECT_TRUE(seen.clicked);
    EXPECT_EQ(seen.typed, "q");
}

// The window's own pixels as the X server holds them (not the program's back buffer), 8-bit RGB rows.
std::vector<std::uint8_t> window_pixels(const std::string& id, int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    if (FILE* p = popen(("import -window " + id + " -depth 8 rgb:- 2>/dev/null").c_str(), "r")) {
        const std::size_t got = fread(rgb.data(), 1, rgb.size(), p);
        pclose(p);
        if (got == rgb.size()) return rgb;
    }
    return {};
}

// One pixel of the RGB rows above, opaque.
Rgba rgb_pixel(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgba{rgb[i], rgb[i + 1], rgb[i + 2], 255};
}

constexpr Rgba CLEAR_BLUE{51, 102, 153, 255};

// What the X server holds of a window that draws a mark from (10, 10) to (30, 30) on a blue clear colour, after
// 40 frames. `each_frame` runs first in every frame, with the frame's number and the window's X id (found in
// frame 3), and gives the mark's colour. The pixels are read as `width` × `height`.
struct MarkedWindow {
    std::string id;
    std::vector<std::uint8_t> seen;
};
MarkedWindow marked_window(const WindowOptions& options, int width, int height,
                           const std::function<ImU32(int, const std::string&)>& each_frame) {
    MarkedWindow w;
    Script s;
    s.clear = {CLEAR_BLUE.r / 255.0f, CLEAR_BLUE.g / 255.0f, CLEAR_BLUE.b / 255.0f, 1.0f};
    s.update = [&](Frame& f, int n) {
        const ImU32 mark = each_frame(n, w.id);
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(30, 30), mark);
        if (n == 3) w.id = first_line_of("xdotool search --name '^" + options.title + "$' 2>/dev/null");
        if (n == 40) {
            w.seen = window_pixels(w.id, width, height);
            f.close();
        }
        f.request_repaint_after(0.01);
    };
    EXPECT_TRUE(ran(run_script(options, s)));
    EXPECT_FALSE(w.id.empty()) << "xdotool found no window";
    EXPECT_FALSE(w.seen.empty()) << "no picture of the window";
    return w;
}

// After the window shrinks, the next frame reaches the window where it belongs: the software renderer's back
// buffer takes the new size, though the frames after it are only copied in parts.
TEST(Window, AFrameAfterAResizeFillsTheWindowFromItsTopLeftCorner) {
    constexpr int W = 560, H = 400;
    // A corner mark, green before the resize and red after it.
    const auto w = marked_window(small_window("Prova del ridimensionamento"), W, H, [](int n, const std::string&) {
        if (n == 5) glfwSetWindowSize(glfwGetCurrentContext(), W, H);
        return n <= 5 ? IM_COL32(0, 255, 0, 255) : IM_COL32(255, 0, 0, 255);
    });
    if (w.seen.empty()) return;
    const auto at = [&](int x, int y) { return rgb_pixel(w.seen, W, x, y); };
    EXPECT_EQ(at(20, 20), (Rgba{255, 0, 0, 255})) << "the new frame's mark in the corner";
    EXPECT_EQ(at(20, 20 + 480 - H), CLEAR_BLUE) << "not shifted down by the lost height";
    EXPECT_EQ(at(W - 5, H - 5), CLEAR_BLUE);
}

// A window shown again after it was hidden holds nothing of its own: its next frame is drawn whole, though the
// picture has not changed since the last frame drawn.
TEST(Window, AWindowShownAgainIsDrawnAgain) {
    constexpr int W = 480, H = 360;
    WindowOptions options = small_window("Prova della finestra riscoperta");
    options.width = W;
    options.height = H;
    const auto w = marked_window(options, W, H, [](int n, const std::string& id) {
        if (n == 8 && !id.empty())
            (void)std::system(("xdotool windowunmap --sync " + id + " && xdotool windowmap --sync " + id).c_str());
        return IM_COL32(0, 255, 0, 255);
    });
    if (w.seen.empty()) return;
    const auto at = [&](int x, int y) { return rgb_pixel(w.seen, W, x, y); };
    EXPECT_EQ(at(20, 20), (Rgba{0, 255, 0, 255})) << "the mark";
    EXPECT_EQ(at(W - 5, H - 5), CLEAR_BLUE) << "the clear colour";
}

// A picture whose rows run from one colour to another, opaque.
Image gradient(int w, int h, Rgba from, Rgba to) {
    Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            img.rgba[i] = static_cast<std::uint8_t>(from.r + (to.r - from.r) * x / (w - 1));
            img.rgba[i + 1] = static_cast<std::uint8_t>(from.g + (to.g - from.g) * y / (h - 1));
            img.rgba[i + 2] = static_cast<std::uint8_t>(from.b + (to.b - from.b) * (x + y) / (w + h - 2));
        }
    return img;
}

// A frame drawn in pieces, some of them from an opaque rectangle on, reaches the window as the same frame
// drawn whole: a card with a solid strip and a picture drawn without blending, a see-through band over both,
// text over the picture and a mark beside the card; strip, picture, band and mark change at once.
TEST(Window, AFrameDrawnInPiecesLooksLikeTheFrameDrawnWhole) {
    // The changes take less than half the window, which is then drawn in parts.
    constexpr int W = 1000, H = 700;
    const std::string title = "Prova del disegno a pezzi";
    std::string id;
    std::vector<std::uint8_t> seen;
    std::optional<Image> whole;
    Texture texture;
    Script s;
    s.update = [&](Frame& f, int n) {
        if (n == 1) texture = upload_texture(gradient(64, 32, {200, 30, 10, 255}, {10, 90, 220, 255}));
        if (n == 10) update_texture(texture, gradient(64, 32, {20, 200, 40, 255}, {240, 240, 0, 255}));
        const bool changed = n >= 10;
        ImDrawList* back = ImGui::GetBackgroundDrawList();
        back->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(10, 14, 28, 255));
        back->AddRectFilled(ImVec2(20, 20), ImVec2(620, 460), IM_COL32(20, 28, 50, 255), 10.0f);
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->AddRectFilled(ImVec2(40, 40), ImVec2(600, 90), changed ? IM_COL32(90, 12, 26, 255) : IM_COL32(8, 12, 26, 255));
        add_opaque_image(dl, texture, ImVec2(40, 100), ImVec2(600, 400), ImVec2(0, 0), ImVec2(1, 1));
        dl->AddRectFilled(ImVec2(30, 70), ImVec2(300, 420), changed ? IM_COL32(255, 255, 255, 100) : IM_COL32(0, 0, 0, 60));
        dl->AddText(ImVec2(320, 200), IM_COL32(255, 255, 255, 255), "IK2ABC JN45 -12");
        // A small mark on the panel alone, a command of its own.
        dl->PushClipRect(ImVec2(780, 580), ImVec2(850, 640));
        dl->AddRectFilled(ImVec2(800, 600), ImVec2(830, 620), changed ? IM_COL32(0, 255, 0, 200) : IM_COL32(255, 0, 0, 200));
        dl->PopClipRect();
        if (n == 3) id = first_line_of("xdotool search --name '^" + title + "$' 2>/dev/null");
        if (n == 14) seen = window_pixels(id, W, H);
        if (n == 15) f.request_screenshot();  // drawn whole
        if (auto shot = f.take_screenshot()) {
            whole = std::move(shot);
            free_texture(texture);
            f.close();
            return;
        }
        f.request_repaint_after(0.01);
    };
    WindowOptions options = small_window(title);
    options.width = W;
    options.height = H;
    ASSERT_TRUE(ran(run_script(options, s)));
    ASSERT_FALSE(seen.empty()) << "no picture of the window";
    ASSERT_TRUE(whole && whole->width == W && whole->height == H);
    int differing = 0;
    std::string first;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgba drawn = rgb_pixel(seen, W, x, y);
            if (drawn == pixel(*whole, x, y)) continue;
            if (differing++ == 0)
                first = "at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                        ::testing::PrintToString(drawn) + " against " + ::testing::PrintToString(pixel(*whole, x, y));
        }
    EXPECT_EQ(differing, 0) << "first " << first;
}

// Rasterizer threads of Mesa's software renderer in this process, or none when another renderer draws.
std::optional<int> software_threads() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr || std::string(renderer).find("llvmpipe") == std::string::npos) return std::nullopt;
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind("llvmpipe", 0) == 0 ? 1 : 0;
    }
    return n;
}

// No rasterizer threads, unless the user chose a number; either way the user's environment is what is left.
TEST(Window, SoftwareRendererStartsNoThreadsUnlessTheUserChose) {
    for (const char* chosen : {static_cast<const char*>(nullptr), "3"}) {
        if (chosen) setenv("LP_NUM_THREADS", chosen, 1);
        std::optional<int> threads;
        const char* during = nullptr;
        Script s;
        s.update = [&](Frame& f, int n) {
            if (n == 3) {
                threads = software_threads();
                during = std::getenv("LP_NUM_THREADS");
                f.close();
            }
            f.request_repaint();
        };
        ASSERT_TRUE(ran(run_script(small_window(), s)));
        if (!threads) GTEST_SKIP() << "not drawn by Mesa's software renderer";
        if (chosen) {
            EXPECT_EQ(*threads, 3);
            EXPECT_STREQ(during, "3");
            unsetenv("LP_NUM_THREADS");
        } else {
            EXPECT_EQ(*threads, 0);
            EXPECT_EQ(during, nullptr) << "programs started from the window would inherit it";
        }
    }
}

}  // namespace
}  // namespace kyb_wom::app::shell::testing
