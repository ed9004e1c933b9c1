#pragma once
// The window's input and size handed to ImGui, kept from GLFW's events. The binding that comes with ImGui asks
// the window system for the window's size (twice), the focus and the pointer at every frame: on X11 four round
// trips to the server 30 times a second, a good part of what a station that is only listening costs.

#include <imgui.h>

#include <array>
#include <vector>

struct GLFWwindow;
struct GLFWcursor;

namespace kyb_wom::app::shell {

class GlfwInput {
public:
    // Installs the window's callbacks and fills ImGui's key map and clipboard; one per window and ImGui context.
    explicit GlfwInput(GLFWwindow* window);
    ~GlfwInput();
    GlfwInput(const GlfwInput&) = delete;
    GlfwInput& operator=(const GlfwInput&) = delete;

    // Before ImGui::NewFrame: display size, time step, pointer, buttons, keys held back for this frame and the
    // pointer's shape.
    void new_frame();
    // Keys or characters wait for a later frame: one must follow even when nothing else moves.
    bool holds_input() const { return !held_.empty(); }

    // The callbacks' side, public for GLFW's plain function callbacks.
    void on_key(int key, int action);
    void on_char(unsigned int c);
    void on_mouse_button(int button, int action);
    void on_scroll(double dx, double dy);
    void on_cursor_pos(double x, double y);
    void on_cursor_enter(bool entered);
    void on_focus(bool focused);
    void on_window_size(int width, int height);
    void on_framebuffer_size(int width, int height);

private:
    // A key event (character 0) or a typed character, in the order they came.
    struct KeyEvent {
        int key = 0;
        int action = 0;
        unsigned int character = 0;
    };
    void update_cursor_shape();
    // Applies the event to ImGui's key state; false (nothing done) for the release of a key that no frame has
    // seen down yet.
    bool apply(const KeyEvent& e);

    GLFWwindow* window_;
    double time_ = 0.0;
    int width_ = 0, height_ = 0;
    int fb_width_ = 0, fb_height_ = 0;
    double pointer_x_ = 0.0, pointer_y_ = 0.0;
    bool pointer_known_ = false;
    bool inside_ = false;
    bool focused_ = false;
    std::array<bool, ImGuiMouseButton_COUNT> just_pressed_{};
    std::array<bool, 512> unseen_press_{};  // pressed since the last frame began
    std::vector<KeyEvent> held_;            // events after such a press's release, for the next frames
    std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> cursors_{};
    ImGuiMouseCursor shown_cursor_ = -2;  // none set yet
};

}  // namespace kyb_wom::app::shell
