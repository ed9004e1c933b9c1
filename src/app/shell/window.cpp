// The frame loop: GLFW events, one ImGui frame per wake-up, sleeping until input or the requested repaint time.

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "app/shell/damage.hpp"
#include "app/shell/gl_context.hpp"
#include "app/shell/glfw_input.hpp"
#include "app/shell/present.hpp"
#include "app/shell/shell.hpp"
#include "platform/datadir.hpp"
#include "platform/env.hpp"

namespace kyb_wom::app::shell {

namespace {

using Clock = std::chrono::steady_clock;

// A repaint request farther ahead than this is taken as "when input comes".
constexpr double LONGEST_WAIT_S = 3600.0;

std::string& last_glfw_error() {
    static std::string text;
    return text;
}

void remember_glfw_error(int, const char* description) { last_glfw_error() = description ? description : ""; }

std::string with_cause(const std::string& what) {
    const std::string& cause = last_glfw_error();
    return cause.empty() ? what : what + ": " + cause;
}

// One try at a context: the version asked of GLFW and the shading language the renderer is given.
struct GlProfile {
    int major;
    int minor;
    bool core;
    const char* glsl;
};
constexpr GlProfile GL_PROFILES[] = {
    {3, 3, true, "#version 330 core"},
    {3, 0, false, "#version 130"},
};

void window_hints(const WindowOptions& options, const GlProfile& profile) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, profile.major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, profile.minor);
    if (profile.core) {
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
#ifdef __APPLE__
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#endif
    }
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
    if (options.screenshot_mode) {
        // GLFW 3.3 has no "below other windows" level; not taking the focus is what it offers.
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    }
}

// Mesa's software renderer starts a rasterizer thread per processor and wakes every one of them for each
// drawing pass, however small. Most passes of this window are a bar's slice of a few thousand pixels, which
// the drawing thread rasterizes itself for less than handing it over costs (the frame waits for the result
// either way). Unless the user chose a number, no rasterizer threads are asked for while the display opens
// (when Mesa reads the variable); programs started later get the user's own environment back.
class SoftwareRendererThreads {
public:
    SoftwareRendererThreads() : chosen_(platform::env_var(VARIABLE).has_value()) {
        if (!chosen_) (void)platform::set_env_var(VARIABLE, "0");
    }
    ~SoftwareRendererThreads() {
        if (!chosen_) (void)platform::unset_env_var(VARIABLE);
    }
    SoftwareRendererThreads(const SoftwareRendererThreads&) = delete;
    SoftwareRendererThreads& operator=(const SoftwareRendererThreads&) = delete;

private:
    static constexpr const char* VARIABLE = "LP_NUM_THREADS";
    bool chosen_;
};

struct OpenedWindow {
    GLFWwindow* window = nullptr;
    const char* glsl = nullptr;
};

util::Result<OpenedWindow> open_window(const WindowOptions& options) {
    const int width = std::max(options.width, 1);
    const int height = std::max(options.height, 1);
    for (const GlProfile& profile : GL_PROFILES) {
        window_hints(options, profile);
        if (GLFWwindow* w = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr))
            return OpenedWindow{w, profile.glsl};
    }
    return util::Err{with_cause("impossibile aprire la finestra OpenGL 3")};
}

void apply_window_options(GLFWwindow* window, const WindowOptions& options) {
    // The requested size wins over the minimum, so a small screenshot size is honoured.
    const int min_w = std::clamp(options.min_width, 1, std::max(options.width, 1));
    const int min_h = std::clamp(options.min_height, 1, std::max(options.height, 1));
    glfwSetWindowSizeLimits(window, min_w, min_h, GLFW_DONT_CARE, GLFW_DONT_CARE);
    const auto& icon = options.icon;
    if (icon && icon->width > 0 && icon->height > 0 &&
        icon->rgba.size() == static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height) * 4) {
        std::vector<unsigned char> pixels(icon->rgba.begin(), icon->rgba.end());
        GLFWimage image{icon->width, icon->height, pixels.data()};
        glfwSetWindowIcon(window, 1, &image);
    }
}

// The back buffer after rendering, top row first; opaque, since that is how the window shows it.
Image read_framebuffer(int width, int height) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> bottom_up(image.rgba.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(row * (height - 1 - y)), row,
                    image.rgba.begin() + static_cast<std::ptrdiff_t>(row * y));
    }
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

class ShellFrame final : public Frame {
public:
    ShellFrame(GLFWwindow* window, std::string title) : window_(window), title_(std::move(title)) {}

    void request_repaint_after(double seconds) override {
        if (std::isnan(seconds) || seconds < 0) seconds = 0;
        if (seconds > LONGEST_WAIT_S) return;
        const auto at =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        if (!next_frame_at_ || at < *next_frame_at_) next_frame_at_ = at;
    }
    void request_repaint() override { request_repaint_after(0); }
    void request_screenshot() override { screenshot_wanted_ = true; }
    std::optional<Image> take_screenshot() override { return std::exchange(screenshot_, std::nullopt); }
    void close() override { closing_ = true; }
    void set_title(const std::string& title) override {
        if (title == title_) return;
        title_ = title;
        glfwSetWindowTitle(window_, title_.c_str());
    }

    bool closing() const { return closing_ || glfwWindowShouldClose(window_); }

    // Sleeps until input arrives or the earliest requested repaint time has come; never spins.
    void wait_for_next_frame() {
        if (!next_frame_at_) {
            glfwWaitEvents();
        } else {
            const double left = std::chrono::duration<double>(*next_frame_at_ - Clock::now()).count();
            if (left > 0)
                glfwWaitEventsTimeout(left);
            else
                glfwPollEvents();
        }
        next_frame_at_.reset();
    }

    bool screenshot_wanted() const { return screenshot_wanted_; }

    // At the end of a frame, after rendering and before the buffers swap.
    void capture_if_requested(int fb_width, int fb_height) {
        if (!screenshot_wanted_ || fb_width <= 0 || fb_height <= 0) return;
        screenshot_ = read_framebuffer(fb_width, fb_height);
        screenshot_wanted_ = false;
        request_repaint();  // the picture is handed out in the next frame
    }

private:
    GLFWwindow* window_;
    std::string title_;
    std::optional<Clock::time_point> next_frame_at_;
    bool screenshot_wanted_ = false;
    std::optional<Image> screenshot_;
    bool closing_ = false;
};

std::atomic<bool>& window_exposed() {
    static std::atomic<bool> exposed{true};
    return exposed;
}

void on_window_refresh(GLFWwindow*) { window_exposed() = true; }

// Draws a frame only where its picture differs from the one on screen: most frames of a listening station
// show what the last one showed, and a software renderer would otherwise repaint the whole window each time.
class Painter {
public:
    explicit Painter(GLFWwindow* window) : presenter_(window) {}

    void paint(App& app, ShellFrame& frame) {
        // The size the frame was built for, as the window's events left it: no round trip to the X server.
        const ImGuiIO& io = ImGui::GetIO();
        const int fb_width = static_cast<int>(std::lround(io.DisplaySize.x * io.DisplayFramebufferScale.x));
        const int fb_height = static_cast<int>(std::lround(io.DisplaySize.y * io.DisplayFramebufferScale.y));
        ImDrawData* data = ImGui::GetDrawData();
        const auto color = app.clear_color();
        Picture now = memo_.picture_of(*data, color, [](ImTextureID id) {
            return detail::texture_version(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)));
        });
        const bool whole = !last_ || window_exposed().exchange(false) || app.draw_every_frame() ||
                           frame.screenshot_wanted() || fb_width <= 0 || fb_height <= 0;
        std::vector<Rect> areas = whole ? std::vector<Rect>{now.screen} : changed_areas(*last_, now);
        const bool resized = last_ && last_->screen != now.screen;
        last_ = std::move(now);
        if (areas.empty()) return;
        // Parts are worth drawing alone while they are small; past half the window the whole is as cheap.
        float drawn_area = 0.0f;
        for (const Rect& r : areas) drawn_area += r.area();
        const bool in_parts = presenter_.partial() && !whole && drawn_area < 0.5f * last_->screen.area();
        if (!in_parts) areas = {last_->screen};

        if (resized) presenter_.resized();
        glViewport(0, 0, fb_width, fb_height);
        glClearColor(color[0], color[1], color[2], color[3]);
        if (!in_parts) {
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(data);
        } else {
            AreaPasses passes(*data, &*last_);
            const Opacity opacity{io.Fonts->TexID, io.Fonts->TexUvWhitePixel, detail::draw_unblended};
            const auto clear = [&](const Rect& r) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(static_cast<GLint>(std::floor(r.x0)), static_cast<GLint>(fb_height - std::ceil(r.y1)),
                          static_cast<GLsizei>(std::ceil(r.x1) - std::floor(r.x0)),
                          static_cast<GLsizei>(std::ceil(r.y1) - std::floor(r.y0)));
                glClear(GL_COLOR_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
            };
            // Pieces under an opaque rectangle are filled by it: they need no clearing.
            const auto draw = [&](std::span<const Rect> group) {
                const std::vector<Piece> pieces = passes.pieces(group, opacity);
                for (const Piece& p : pieces)
                    if (!p.covered) clear(p.area);
                ImGui_ImplOpenGL3_RenderDrawData(&passes.narrowed(std::span<const Piece>(pieces)));
            };
            if (overlap(areas)) {
                for (const Rect& r : areas) draw(std::span<const Rect>(&r, 1));
            } else {
                // Apart, the areas are cleared each and drawn in one pass.
                draw(areas);
            }
        }
        frame.capture_if_requested(fb_width, fb_height);
        for (const Rect& r : copies(areas, last_->screen)) presenter_.show(r, fb_height);
    }

private:
    Presenter presenter_;
    PictureMemo memo_;
    std::optional<Picture> last_;
};

void run_frame(App& app, ShellFrame& frame, GlfwInput& input, Painter& painter) {
    ImGui_ImplOpenGL3_NewFrame();
    input.new_frame();
    // After the window's own input has been handed over, so that injected events are not overwritten.
    app.raw_input_hook();
    ImGui::NewFrame();
    app.update(frame);
    ImGui::Render();
    painter.paint(app, frame);
    if (input.holds_input()) frame.request_repaint();
}

// Owns GLFW, the window, the ImGui context and its backends, released in reverse order however run() leaves.
class Session {
public:
    ~Session() {
        detail::set_gl_context_live(false);
        if (opengl_backend_) ImGui_ImplOpenGL3_Shutdown();
        input_.reset();
        if (imgui_) ImGui::DestroyContext(imgui_);
        if (window_) glfwDestroyWindow(window_);
        if (glfw_) glfwTerminate();
    }

    util::Status start(const WindowOptions& options) {
        last_glfw_error().clear();
        glfwSetErrorCallback(remember_glfw_error);
        std::optional<SoftwareRendererThreads> threads(std::in_place);
        glfw_ = glfwInit() == GLFW_TRUE;
        if (!glfw_) return util::Err{with_cause("impossibile avviare GLFW")};
        auto opened = open_window(options);
        if (!opened) return util::Err{opened.error()};
        window_ = opened->window;
        glfwMakeContextCurrent(window_);
        threads.reset();
        glfwSwapInterval(1);
        apply_window_options(window_, options);

        IMGUI_CHECKVERSION();
        imgui_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing of the window survives a restart
        io.LogFilename = nullptr;
        input_ = std::make_unique<GlfwInput>(window_);
        opengl_backend_ = ImGui_ImplOpenGL3_Init(opened->glsl);
        if (!opengl_backend_) return util::Err{"impossibile avviare il disegno OpenGL di Dear ImGui"};
        detail::set_gl_context_live(true);
        return util::ok_status();
    }

    GLFWwindow* window() const { return window_; }
    GlfwInput& input() { return *input_; }

private:
    bool glfw_ = false;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<GlfwInput> input_;
    bool opengl_backend_ = false;
};

}  // namespace

util::Status run(const WindowOptions& options, const std::function<std::unique_ptr<App>()>& create) {
    Session session;
    if (auto started = session.start(options); !started) return started;

    std::unique_ptr<App> app = create ? create() : nullptr;
    if (!app) return util::Err{"l'applicazione non è partita"};
    // Fonts built by `create` go into the font texture now, before the first frame.
    if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) return util::Err{"impossibile preparare i caratteri e gli shader"};

    ShellFrame frame(session.window(), options.title);
    Painter painter(session.window());
    glfwSetWindowRefreshCallback(session.window(), on_window_refresh);
    frame.request_repaint();
    while (!frame.closing()) {
        frame.wait_for_next_frame();
        if (frame.closing()) break;
        run_frame(*app, frame, session.input(), painter);
    }
    app->on_exit();
    app.reset();  // while the context lives, so the application can free its textures
    return util::ok_status();
}

void rebuild_font_texture() {
    if (!detail::gl_context_live()) return;
    detail::touch_all_textures();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

}  // namespace kyb_wom::app::shell
