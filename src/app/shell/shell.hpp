#pragma once
// The GUI shell: one GLFW window with Dear ImGui on OpenGL 3, driving an application object frame by frame.
// Nothing of the window (size, position, widget memory) is stored between runs.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImDrawList;
struct ImVec2;

#include "util/result.hpp"

namespace kyb_wom::app::shell {

// A picture in memory: row-major RGBA, 4 bytes per pixel, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// A GPU texture uploaded from an Image; id 0 means none. Use `imgui_id` with ImGui::Image.
struct Texture {
    unsigned id = 0;
    int width = 0;
    int height = 0;
    bool rows_wrap = false;  // sampling past the bottom row goes on at the top (a picture kept as a ring)
    void* imgui_id() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }
};

// How a texture is drawn at another size: blended, or each pixel a sharp square (codes a camera must read).
enum class Scaling { Smooth, Nearest };
// Only on the GUI thread while the window exists; headless runs (tests) get id 0 back.
Texture upload_texture(const Image& image, Scaling scaling = Scaling::Smooth, bool rows_wrap = false);
void update_texture(Texture& texture, const Image& image);
// Writes only `count` rows of `image` from row `first` on (the image has the texture's size).
void update_texture_rows(Texture& texture, const Image& image, int first, int count);
void free_texture(Texture& texture);
// ImDrawList::AddImage for a picture whose every pixel is opaque, drawn without blending: a software renderer
// then writes its pixels without reading and mixing those beneath, the same result at less cost.
void add_opaque_image(ImDrawList* list, const Texture& texture, const ImVec2& p0, const ImVec2& p1, const ImVec2& uv0,
                      const ImVec2& uv1);

// What the application may ask of the shell during one frame.
class Frame {
public:
    virtual ~Frame() = default;
    // The next frame comes after at most this many seconds, even without input.
    virtual void request_repaint_after(double seconds) = 0;
    // The next frame comes at once.
    virtual void request_repaint() = 0;
    // A picture of the window is taken at the end of this frame and handed out by take_screenshot later.
    virtual void request_screenshot() = 0;
    virtual std::optional<Image> take_screenshot() = 0;
    // Ends the loop after this frame; on_exit runs before the window closes.
    virtual void close() = 0;
    virtual void set_title(const std::string& title) = 0;
};

// The application object the shell drives (implemented by app::KybApp).
class App {
public:
    virtual ~App() = default;
    // The frame: called once per frame between ImGui::NewFrame and ImGui::Render.
    virtual void update(Frame& frame) = 0;
    // Once, when the window is closing.
    virtual void on_exit() {}
    // Background fill of the window, RGBA 0..1.
    virtual std::array<float, 4> clear_color() const = 0;
    // Before each frame's ImGui::NewFrame, after the window's own input has been read: may add input events to
    // ImGui's IO (io.KeysDown, io.AddInputCharacter, ...), which the coming frame then sees.
    virtual void raw_input_hook() {}
    // True while every frame must be drawn whole, whether or not its picture changed (screenshot mode).
    virtual bool draw_every_frame() const { return false; }
};

struct WindowOptions {
    // The application's name for the desktop (X11 window class).
    std::string app_name = "KYB-WOM";
    std::string title;
    int width = 1440;
    int height = 900;
    int min_width = 1100;
    int min_height = 720;
    std::optional<Image> icon;
    // Screenshot mode: the window opens unfocused and at the bottom of the window stack.
    bool screenshot_mode = false;
};

// Opens the window and the ImGui context, calls `create` once (inside the context, before the first frame; it may
// build the font atlas, which becomes the font texture), then runs frames until the window closes or the
// application calls close(). Ok after a normal close; the error describes why the window, OpenGL or the
// application could not start.
util::Status run(const WindowOptions& options, const std::function<std::unique_ptr<App>()>& create);

// After the application changed ImGui's font atlas outside `create` (only possible outside a frame, e.g. in
// raw_input_hook, since ImGui locks the atlas from NewFrame to Render): uploads it again. Nothing without a window.
void rebuild_font_texture();

// Writes an image, the format chosen by the path's extension (.png, .bmp, .jpg/.jpeg, .tga).
util::Status save_image(const std::filesystem::path& path, const Image& image);

}  // namespace kyb_wom::app::shell
