#pragma once
// The decisions of the Audio tab that need no window: texts, limits and which instance actions are allowed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/palette.hpp"

namespace kyb_wom::app {

// A VBAN packet carries at most this many bytes of stream name; a longer name could never match.
inline constexpr std::size_t VBAN_NAME_BYTES = 16;
// The closed transmit combo shows at most this many characters of the device name.
inline constexpr std::size_t TX_FACE_CHARS = 34;

// The length of the longest start of `text` that holds whole UTF-8 characters within `bytes` bytes.
std::size_t whole_chars_within(std::string_view text, std::size_t bytes);
// The network-audio help with this PC's address (none: a description instead) and the port.
std::string vban_help_text(const std::optional<std::string>& address, std::uint16_t port);
// The decoder's status line: its text and verdict colour.
std::pair<std::string, Color> decoder_status(const std::optional<std::string>& found);
// The closed face of the transmit combo.
std::string tx_face(const std::optional<std::string>& device);
// The line that says which instance this is.
std::string instance_line(std::string_view own_name);
// The entries of the instance list: the main instance (empty name) and the further ones, without the running
// instance.
std::vector<std::string> instance_rows(std::string_view own_name, const std::vector<std::string>& further);
// The clean name "Crea e apri" would create, or none while the button stays disabled.
std::optional<std::string> creatable_instance(std::string_view typed, std::string_view own_name);
// How an instance is named in the list and in toasts.
std::string instance_label(std::string_view name);

}  // namespace kyb_wom::app
