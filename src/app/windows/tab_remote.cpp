// The web remote section of the network tab: the switch, port and PIN (applied in the frame they change),
// the start error, and while the server runs the phone's address as text and QR code.

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/kyb_app.hpp"
#include "app/system_texts.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/remote_tab_logic.hpp"
#include "editmenu/editmenu.hpp"
#include "remote/remote.hpp"

namespace kyb_wom::app {

namespace {

// The switch, port and PIN are edited directly in the members and compared with copies taken
// before drawing; a difference leads to a single remote_apply after all three widgets. While a
// server exists, its address is built from the local IP, the server's port and the PIN, and shown
// as a QR code and as text. The QR texture is cached in remote_qr together with its address, so it
// is uploaded again just when the address changes.
constexpr float QR_SIZE = 132.0f;
constexpr std::size_t PIN_MAX = 8;

// Cuts the field's own text after every edit: typed, pasted or several characters in one frame alike.
int limit_pin(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    std::size_t chars = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // UTF-8 continuation bytes have the form 10xxxxxx. "è" is C3 A8: C3 is counted, A8 is
        // skipped, so the limit applies to characters and not bytes.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a character
        // The comparison uses the count before the increment, so the ninth character triggers the
        // cut at its first byte: "123456789" becomes "12345678", and a multi-byte character is not
        // split.
        if (chars++ == PIN_MAX) {
            data->DeleteChars(static_cast<int>(at), data->BufTextLen - static_cast<int>(at));
            break;
        }
    }
    return 0;
}

}  // namespace

void KybApp::remote_qr_texture(const std::string& address) {
    if (remote_qr && remote_qr->first == address) return;
    auto picture = qr_picture(address);
    // Without a picture the previous entry stays, still tagged with its old address;
    // remote_controls therefore compares the address again before drawing.
    if (!picture) return;
    shell::Texture texture = shell::upload_texture(*picture, shell::Scaling::Nearest);
    // remote_qr owns its texture, so the old one is released here before the pair is overwritten;
    // otherwise its handle would be lost.
    if (remote_qr) shell::free_texture(remote_qr->second);
    remote_qr = std::make_pair(address, texture);
}

void KybApp::remote_controls() {
    ui::small_caps("TABLET E TELEFONO  (rete di casa)");
    ui::wrapped_label(
        "Vedi e comanda KYB-WOM dal browser di un tablet o di un telefono collegato alla stessa rete Wi-Fi: attività "
        "della banda, corrispondente, messaggi, TX. Non serve installare niente.",
        11.5f, MUTED());
    // Copied before the widgets run, because they write straight into the members.
    const bool was_enabled = remote_enabled;
    const std::uint16_t was_port = remote_port;
    const std::string was_pin = remote_pin;

    ImGui::Checkbox("Mostra KYB-WOM su tablet e telefono", &remote_enabled);
    ui::row_label("Porta");
    ImGui::SameLine();
    ui::drag_u16("##remote_port", remote_port, 0.25f, 1024, 65535, "%u", 80.0f);
    ImGui::SameLine();
    ui::row_label("PIN");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0f);
    const int flags = ImGuiInputTextFlags_CallbackEdit | (remote_pin_shown ? 0 : ImGuiInputTextFlags_Password);
    editmenu::edit_menu(ImGui::InputText("##remote_pin", &remote_pin, flags, limit_pin));
    ImGui::SameLine();
    ImGui::Checkbox("Mostra", &remote_pin_shown);

    if (remote_enabled != was_enabled || remote_port != was_port || remote_pin != was_pin) remote_apply();
    if (!remote_error.empty()) ui::wrapped_label(remote_error, 12.0f, RED());
    // Tested after remote_apply, so the rest of the section follows the server state which that
    // call leaves behind.
    if (!remote) return;

    const std::optional<std::string> host = remote::local_ip();
    // The port comes from the running server, not from the edited setting.
    const std::string address = remote_address(host, remote->port(), remote_pin);
    remote_qr_texture(address);
    if (remote_qr && remote_qr->first == address) {
        if (remote_qr->second.id != 0) {
            ImGui::Image(remote_qr->second.imgui_id(), ImVec2(QR_SIZE, QR_SIZE));
        } else {
            ImGui::Dummy(ImVec2(QR_SIZE, QR_SIZE));  // headless: no texture, the place stays
        }
        ImGui::SameLine();
    }
    ImGui::BeginGroup();
    ui::label("Inquadra il codice col telefono, oppure apri:", 12.0f, TEXT());
    // The visible text is the masked form, while the QR code and the clipboard carry the full
    // address.
    ui::label(remote_address_masked(host, remote->port(), remote_pin), 14.0f, ACCENT());
    if (ImGui::SmallButton("Copia l'indirizzo")) ImGui::SetClipboardText(address.c_str());
    ui::wrapped_label(REMOTE_NETWORK_HINT, 11.0f, MUTED());
    ImGui::EndGroup();
}

}  // namespace kyb_wom::app
