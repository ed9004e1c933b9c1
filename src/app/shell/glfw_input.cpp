#include "app/shell/glfw_input.hpp"

#include <GLFW/glfw3.h>
#if defined(_WIN32)
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>
#endif

#include <cfloat>
#include <cstddef>
#include <iterator>

namespace kyb_wom::app::shell {

namespace {

GlfwInput& input_of(GLFWwindow* window) { return *static_cast<GlfwInput*>(glfwGetWindowUserPointer(window)); }

const char* clipboard_text(void* window) { return glfwGetClipboardString(static_cast<GLFWwindow*>(window)); }
void set_clipboard_text(void* window, const char* text) {
    glfwSetClipboardString(static_cast<GLFWwindow*>(window), text);
}

// ImGui looks its navigation and editing keys up in io.KeysDown by these indices: GLFW's key codes.
constexpr std::pair<ImGuiKey, int> KEY_MAP[] = {
    {ImGuiKey_Tab, GLFW_KEY_TAB},
    {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
    {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
    {ImGuiKey_UpArrow, GLFW_KEY_UP},
    {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
    {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
    {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN},
    {ImGuiKey_Home, GLFW_KEY_HOME},
    {ImGuiKey_End, GLFW_KEY_END},
    {ImGuiKey_Insert, GLFW_KEY_INSERT},
    {ImGuiKey_Delete, GLFW_KEY_DELETE},
    {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
    {ImGuiKey_Space, GLFW_KEY_SPACE},
    {ImGuiKey_Enter, GLFW_KEY_ENTER},
    {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
    {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
    {ImGuiKey_A, GLFW_KEY_A},
    {ImGuiKey_C, GLFW_KEY_C},
    {ImGuiKey_V, GLFW_KEY_V},
    {ImGuiKey_X, GLFW_KEY_X},
    {ImGuiKey_Y, GLFW_KEY_Y},
    {ImGuiKey_Z, GLFW_KEY_Z},
};

// The window system's pointer for each of ImGui's shapes; shapes GLFW 3.3 lacks show the arrow.
constexpr int cursor_shape(ImGuiMouseCursor c) {
    switch (c) {
        case ImGuiMouseCursor_TextInput:
            return GLFW_IBEAM_CURSOR;
        case ImGuiMouseCursor_ResizeNS:
            return GLFW_VRESIZE_CURSOR;
        case ImGuiMouseCursor_ResizeEW:
            return GLFW_HRESIZE_CURSOR;
        case ImGuiMouseCursor_Hand:
            return GLFW_HAND_CURSOR;
#if GLFW_VERSION_MAJOR * 100 + GLFW_VERSION_MINOR >= 304
        case ImGuiMouseCursor_ResizeAll:
            return GLFW_RESIZE_ALL_CURSOR;
        case ImGuiMouseCursor_ResizeNESW:
            return GLFW_RESIZE_NESW_CURSOR;
        case ImGuiMouseCursor_ResizeNWSE:
            return GLFW_RESIZE_NWSE_CURSOR;
        case ImGuiMouseCursor_NotAllowed:
            return GLFW_NOT_ALLOWED_CURSOR;
#endif
        default:
            return GLFW_ARROW_CURSOR;
    }
}

}  // namespace

GlfwInput::GlfwInput(GLFWwindow* window) : window_(window) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "kyb_wom_glfw";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_HasSetMousePos;
    for (const auto& [imgui_key, glfw_key] : KEY_MAP) io.KeyMap[imgui_key] = glfw_key;
    io.SetClipboardTextFn = set_clipboard_text;
    io.GetClipboardTextFn = clipboard_text;
    io.ClipboardUserData = window_;
#if defined(_WIN32)
    io.ImeWindowHandle = static_cast<void*>(glfwGetWin32Window(window_));
#endif

    // A theme without some shape makes GLFW report an error; the arrow stands in for it.
    GLFWerrorfun reporter = glfwSetErrorCallback(nullptr);
    for (ImGuiMouseCursor c = 0; c < ImGuiMouseCursor_COUNT; ++c)
        cursors_[c] = glfwCreateStandardCursor(cursor_shape(c));
    glfwSetErrorCallback(reporter);

    // What the events will keep up to date from now on, asked once.
    glfwGetWindowSize(window_, &width_, &height_);
    glfwGetFramebufferSize(window_, &fb_width_, &fb_height_);
    focused_ = glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
    inside_ = glfwGetWindowAttrib(window_, GLFW_HOVERED) != 0;
    if (focused_ || inside_) {
        glfwGetCursorPos(window_, &pointer_x_, &pointer_y_);
        pointer_known_ = true;
    }

    glfwSetWindowUserPointer(window_, this);
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) { input_of(w).on_key(key, action); });
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int c) { input_of(w).on_char(c); });
    glfwSetMouseButtonCallback(
        window_, [](GLFWwindow* w, int button, int action, int) { input_of(w).on_mouse_button(button, action); });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double dx, double dy) { input_of(w).on_scroll(dx, dy); });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) { input_of(w).on_cursor_pos(x, y); });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int entered) { input_of(w).on_cursor_enter(entered != 0); });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) { input_of(w).on_focus(focused != 0); });
    glfwSetWindowSizeCallback(window_,
                              [](GLFWwindow* w, int width, int height) { input_of(w).on_window_size(width, height); });
    glfwSetFramebufferSizeCallback(
        window_, [](GLFWwindow* w, int width, int height) { input_of(w).on_framebuffer_size(width, height); });
}

GlfwInput::~GlfwInput() {
    glfwSetKeyCallback(window_, nullptr);
    glfwSetCharCallback(window_, nullptr);
    glfwSetMouseButtonCallback(window_, nullptr);
    glfwSetScrollCallback(window_, nullptr);
    glfwSetCursorPosCallback(window_, nullptr);
    glfwSetCursorEnterCallback(window_, nullptr);
    glfwSetWindowFocusCallback(window_, nullptr);
    glfwSetWindowSizeCallback(window_, nullptr);
    glfwSetFramebufferSizeCallback(window_, nullptr);
    glfwSetWindowUserPointer(window_, nullptr);
    for (GLFWcursor* cursor : cursors_) glfwDestroyCursor(cursor);
    if (ImGui::GetCurrentContext() == nullptr) return;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = nullptr;
    io.ClipboardUserData = nullptr;
    io.SetClipboardTextFn = nullptr;
    io.GetClipboardTextFn = nullptr;
}

void GlfwInput::new_frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    if (width_ > 0 && height_ > 0)
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(fb_width_) / static_cast<float>(width_),
                                            static_cast<float>(fb_height_) / static_cast<float>(height_));

    const double now = glfwGetTime();
    io.DeltaTime = time_ > 0.0 ? static_cast<float>(now - time_) : 1.0f / 60.0f;
    time_ = now;

    // The frame before this one saw every key pressed until then: what waited for it follows now, up to the
    // next release of a key pressed in the meantime.
    std::size_t done = 0;
    while (done < held_.size() && apply(held_[done])) ++done;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
    unseen_press_.fill(false);

    // A press shorter than a frame still counts as held for one frame, so that no click is lost.
    bool held = false;
    for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) {
        io.MouseDown[b] = just_pressed_[b] || glfwGetMouseButton(window_, b) == GLFW_PRESS;
        just_pressed_[b] = false;
        held = held || io.MouseDown[b];
    }
    if (io.WantSetMousePos && focused_) {
        glfwSetCursorPos(window_, static_cast<double>(io.MousePos.x), static_cast<double>(io.MousePos.y));
        on_cursor_pos(static_cast<double>(io.MousePos.x), static_cast<double>(io.MousePos.y));
    }
    // Outside the window the pointer is seen only while a button holds it (a drag); otherwise nothing is under it.
    const bool seen = pointer_known_ && (inside_ || held);
    io.MousePos =
        seen ? ImVec2(static_cast<float>(pointer_x_), static_cast<float>(pointer_y_)) : ImVec2(-FLT_MAX, -FLT_MAX);
    update_cursor_shape();
}

void GlfwInput::update_cursor_shape() {
    const ImGuiIO& io = ImGui::GetIO();
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) ||
        glfwGetInputMode(window_, GLFW_CURSOR) == GLFW_CURSOR_DISABLED)
        return;
    ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
    if (io.MouseDrawCursor) wanted = ImGuiMouseCursor_None;
    // Setting the pointer is a request to the window system: only when its shape changes.
    if (wanted == shown_cursor_) return;
    shown_cursor_ = wanted;
    if (wanted == ImGuiMouseCursor_None) {
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    GLFWcursor* cursor = cursors_[wanted] ? cursors_[wanted] : cursors_[ImGuiMouseCursor_Arrow];
    glfwSetCursor(window_, cursor);
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

// ImGui 1.86 reads keys as a state per frame: a key pressed and let go between two frames (a quick Ctrl+A, or
// any key after the window slept) would never be seen. Its release, and everything typed after it, wait
// until a frame has seen the key down, so shortcuts work and typed text keeps its order.
void GlfwInput::on_key(int key, int action) {
    const KeyEvent e{key, action, 0};
    if (!held_.empty() || !apply(e)) held_.push_back(e);
}

void GlfwInput::on_char(unsigned int c) {
    const KeyEvent e{0, 0, c};
    if (!held_.empty() || !apply(e)) held_.push_back(e);
}

bool GlfwInput::apply(const KeyEvent& e) {
    ImGuiIO& io = ImGui::GetIO();
    if (e.character != 0) {
        io.AddInputCharacter(e.character);
        return true;
    }
    const int key = e.key;
    if (key >= 0 && key < static_cast<int>(std::size(io.KeysDown))) {
        if (e.action == GLFW_RELEASE && key < static_cast<int>(unseen_press_.size()) && unseen_press_[key])
            return false;
        if (e.action == GLFW_PRESS) {
            io.KeysDown[key] = true;
            if (key < static_cast<int>(unseen_press_.size())) unseen_press_[key] = true;
        }
        if (e.action == GLFW_RELEASE) io.KeysDown[key] = false;
    }
    // From the keys themselves: the modifier bits GLFW reports differ between systems.
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
#if defined(_WIN32)
    io.KeySuper = false;
#else
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
#endif
    return true;
}

void GlfwInput::on_mouse_button(int button, int action) {
    if (action == GLFW_PRESS && button >= 0 && button < ImGuiMouseButton_COUNT) just_pressed_[button] = true;
}

void GlfwInput::on_scroll(double dx, double dy) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheelH += static_cast<float>(dx);
    io.MouseWheel += static_cast<float>(dy);
}

void GlfwInput::on_cursor_pos(double x, double y) {
    pointer_x_ = x;
    pointer_y_ = y;
    pointer_known_ = true;
}

void GlfwInput::on_cursor_enter(bool entered) { inside_ = entered; }

void GlfwInput::on_focus(bool focused) {
    focused_ = focused;
    ImGui::GetIO().AddFocusEvent(focused);
}

void GlfwInput::on_window_size(int width, int height) {
    width_ = width;
    height_ = height;
}

void GlfwInput::on_framebuffer_size(int width, int height) {
    fb_width_ = width;
    fb_height_ = height;
}

}  // namespace kyb_wom::app::shell
