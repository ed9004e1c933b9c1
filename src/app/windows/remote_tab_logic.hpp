#pragma once
// What the web remote section of the network tab shows: the phone's address (with the PIN for the QR code
// and the clipboard, masked for the screen) and the QR picture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.hpp"

namespace kyb_wom::app {

// "http://{host}:{port}/?pin={pin}" (no PIN part for an empty trimmed PIN); host "indirizzo-del-pc" when
// there is none.
std::string remote_address(const std::optional<std::string>& host, std::uint16_t port, std::string_view pin);
// The same with every character of the PIN shown as "•", for the address line on the screen.
std::string remote_address_masked(const std::optional<std::string>& host, std::uint16_t port, std::string_view pin);
// The QR code of the text (error correction M) as a white picture with black modules and a 2-module quiet zone,
// one pixel per module; none when the text cannot be encoded.
std::optional<shell::Image> qr_picture(const std::string& text);

}  // namespace kyb_wom::app
