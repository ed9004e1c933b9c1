/*
 * Builds the texts and choices of the Audio tab from plain values, keeping no state of its own. An
 * empty instance name stands for the main instance throughout, and an unset optional selects the
 * fallback wording.
 */
#include "app/windows/audio_logic.hpp"

#include <fmt/format.h>

#include "app/format.hpp"
#include "app/system_texts.hpp"
#include "instance/instance.hpp"

namespace kyb_wom::app {

std::size_t whole_chars_within(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text.size();
    // text[keep] is the first byte cut off; while it is a continuation byte the cut lies inside a
    // character and moves back. "caffè" has 6 bytes: a limit of 5 lands on the second byte of "è"
    // and steps back to 4. The size check above keeps the index in range.
    std::size_t keep = bytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return keep;
}

std::string vban_help_text(const std::optional<std::string>& address, std::uint16_t port) {
    return fmt::format(
        "Per l'audio di un'altra radio o di un ricevitore remoto: sul PC che ha l'audio usa Voicemeeter o VBAN "
        "Talkie e manda il flusso VBAN a {}, porta {}. Funziona in casa o via VPN.",
        address ? *address : std::string("l'indirizzo di questo PC"), port);
}

std::pair<std::string, Color> decoder_status(const std::optional<std::string>& found) {
    if (found) return {fmt::format("Trovato: {}", *found), GREEN()};
    return {fmt::format("jt9 non trovato: installa WSJT-X o indica dove si trova {}", JT9_FILE), RED()};
}

std::string tx_face(const std::optional<std::string>& device) {
    return device ? short_text(*device, TX_FACE_CHARS) : std::string(SYSTEM_DEFAULT_DEVICE);
}

std::string instance_line(std::string_view own_name) {
    if (own_name.empty()) return "Questa è l'istanza principale.";
    return fmt::format("Questa è l'istanza {}: impostazioni e registro sono suoi.", own_name);
}

std::vector<std::string> instance_rows(std::string_view own_name, const std::vector<std::string>& further) {
    std::vector<std::string> rows;
    // The empty row is the main instance, listed first unless it is the one running.
    if (!own_name.empty()) rows.emplace_back();
    for (const std::string& n : further)
        if (n != own_name) rows.push_back(n);
    return rows;
}

std::optional<std::string> creatable_instance(std::string_view typed, std::string_view own_name) {
    std::string name = instance::clean(typed);
    // The cleaned name is compared, not the typed one, so a spelling that cleans to the running
    // instance's name is refused too. Names of other instances pass.
    if (name.empty() || name == own_name) return std::nullopt;
    return name;
}

std::string instance_label(std::string_view name) { return name.empty() ? "Principale" : std::string(name); }

}  // namespace kyb_wom::app
