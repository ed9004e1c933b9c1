/*
 * Reads a window's pixels from the X server, saves pictures as PNG, sends a close request and
 * finds a window by process and title. The window number that find_window returns is what grab and
 * request_close take. grab turns the server's pixel values into packed 8-bit RGB through
 * mask_shift and channel, and near compares such colours within a tolerance. Failures come back as
 * empty optionals or error results, which relies on open having installed the X error handler
 * first.
 */
#include "x_display.hpp"

#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/process.hpp"

// Last, and without its Status macro, which would rename util::Status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace kyb_wom::testing {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Xlib's default handler ends the process on any error, e.g. a window that closed a moment ago; here an error
// only makes the call that caused it fail.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The position of a colour mask's lowest bit and its width, to read 8 bits of that channel.
std::pair<int, int> mask_shift(unsigned long mask) {
    // For mask 0xff00 the first loop counts a shift of 8 and the second a width of 8. A zero mask
    // gives a width of 0, which channel reads as black.
    int shift = 0, bits = 0;
    while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1UL) != 0) {
        mask >>= 1;
        ++bits;
    }
    return {shift, bits};
}

std::uint8_t channel(unsigned long pixel, std::pair<int, int> shift_bits) {
    const auto [shift, bits] = shift_bits;
    if (bits == 0) return 0;
    const unsigned long v = (pixel >> shift) & ((1UL << bits) - 1UL);
    // Wider channels lose their low bits and narrower ones are shifted up, so a full 5-bit
    // channel, 31, becomes 248 rather than 255.
    return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

}  // namespace

bool near(Rgb a, Rgb b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

util::Status save_png(const Picture& picture, const std::filesystem::path& file) {
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (stbi_write_png(file.c_str(), picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3) == 0)
        return util::Err{"impossibile scrivere " + file.string()};
    return util::ok_status();
}

util::Result<XDisplay> XDisplay::open() {
    // The handler is global to the process, not tied to this connection.
    XSetErrorHandler(ignore_x_error);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return util::Err{"nessun display X (DISPLAY non impostato o server assente)"};
    return XDisplay(d);
}

// The source is left null, so its destructor does not close the connection a second time.
XDisplay::XDisplay(XDisplay&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}

XDisplay::~XDisplay() {
    if (display_ != nullptr) XCloseDisplay(dpy(display_));
}

std::optional<Picture> XDisplay::grab(unsigned long window) const {
    Display* d = dpy(display_);
    XWindowAttributes attributes{};
    // XGetImage raises an error for a window that is not viewable, so the map state is checked
    // first.
    if (XGetWindowAttributes(d, window, &attributes) == 0 || attributes.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Picture p;
    p.width = attributes.width;
    p.height = attributes.height;
    p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    const auto r = mask_shift(image->red_mask), g = mask_shift(image->green_mask), b = mask_shift(image->blue_mask);
    std::size_t i = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            p.rgb[i++] = channel(pixel, r);
            p.rgb[i++] = channel(pixel, g);
            p.rgb[i++] = channel(pixel, b);
        }
    }
    XDestroyImage(image);
    return p;
}

util::Status XDisplay::request_close(unsigned long window) const {
    Display* d = dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32 the data is passed as longs, whatever their size on the platform.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(d, window, False, NoEventMask, &event) == 0) return util::Err{"XSendEvent non riuscito"};
    // Flushes the request and waits until the server has handled it, not until the program has
    // closed.
    XSync(d, False);
    return util::ok_status();
}

std::optional<unsigned long> find_window(long pid, const std::string& name_regex, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The search runs at least once, even when seconds is 0.
    do {
        platform::ProcessSpec spec;
        spec.program = "xdotool";
        spec.args = {"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", name_regex};
        auto run = platform::run_capture(spec, std::chrono::seconds(10));
        if (run && run->exit_code == 0) {
            std::istringstream lines(run->out);
            unsigned long id = 0;
            if (lines >> id && id != 0) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

}  // namespace kyb_wom::testing
