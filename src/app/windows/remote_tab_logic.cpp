/*
 * Builds the link a phone opens to reach the web remote, and draws a text as a QR picture. Both
 * address functions trim the PIN and share one formatter, so the masked line and the real link
 * differ in the PIN alone.
 */
#include "app/windows/remote_tab_logic.hpp"

#include <fmt/format.h>

#include <qrcodegen.hpp>

#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
std::string address_with(const std::optional<std::string>& host, std::uint16_t port, const std::string& pin_part) {
    return fmt::format("http://{}:{}{}", host.value_or("indirizzo-del-pc"), port, pin_part);
}

// A PIN holding "&", "#", "+", "%" or a space would reach the phone cut short or changed; escaped, the server's
// decoding gives it back byte for byte. Digits and letters stay as they are.
std::string query_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += c;
        } else {
            // The cast keeps bytes above 127 from printing as negative numbers. Escaping goes byte
            // by byte, so "&" becomes %26 and the two UTF-8 bytes of "è" become %C3%A8.
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}
}  // namespace

std::string remote_address(const std::optional<std::string>& host, std::uint16_t port, std::string_view pin) {
    const std::string p = util::trim(pin);
    return address_with(host, port, p.empty() ? "" : "/?pin=" + query_escaped(p));
}

std::string remote_address_masked(const std::optional<std::string>& host, std::uint16_t port, std::string_view pin) {
    const std::string p = util::trim(pin);
    std::string dots;
    // Counts characters and not bytes, so an accented letter gives one dot.
    for (std::size_t i = 0; i < util::char_count(p); ++i) dots += "•";
    return address_with(host, port, p.empty() ? "" : "/?pin=" + dots);
}

std::optional<shell::Image> qr_picture(const std::string& text) {
    try {
        const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int w = qr.getSize();
        shell::Image img;
        img.width = img.height = w + 4;
        // Starts all white and opaque; the loop then blackens dark modules and leaves alpha at
        // 255. A 21-module code gives a 25 by 25 picture.
        img.rgba.assign(static_cast<std::size_t>(img.width * img.height) * 4, 255);
        for (int y = 0; y < w; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!qr.getModule(x, y)) continue;
                // The offset of 2 skips the quiet zone: with width 25, module (0,0) lands at byte
                // (2*25+2)*4 = 208.
                const std::size_t at = (static_cast<std::size_t>(y + 2) * img.width + (x + 2)) * 4;
                img.rgba[at] = img.rgba[at + 1] = img.rgba[at + 2] = 0;
            }
        }
        return img;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kyb_wom::app
