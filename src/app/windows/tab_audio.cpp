// The settings window's "Audio" tab: the receive source and gain, network audio (VBAN), the transmit sound
// card, the external decoder and the other instances.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/audio_logic.hpp"
#include "audio/audio.hpp"
#include "platform/datadir.hpp"
#include "remote/remote.hpp"

namespace kyb_wom::app {

namespace {

constexpr float SECTION_GAP = 10.0f;

#ifdef _WIN32
constexpr const char* JT9_HINT = "C:\\WSJT\\wsjtx\\bin\\jt9.exe (vuoto = cerca da solo)";
#else
constexpr const char* JT9_HINT = "/usr/bin/jt9 (vuoto = cerca da solo)";
#endif

struct Depth {
    std::uint8_t value;
    const char* label;
};
constexpr Depth DEPTHS[] = {{1, "Veloce"}, {2, "Normale"}, {3, "Profonda"}};

// Keeps the field's text within the bytes a VBAN packet's name holds; a character that would not fit whole is
// not taken.
int vban_name_limit(ImGuiInputTextCallbackData* data) {
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    // The limit is in bytes while the cut falls between characters, so an accented letter at the
    // edge is dropped whole and never leaves half a UTF-8 sequence.
    const std::size_t keep = whole_chars_within(text, VBAN_NAME_BYTES);
    // The text is cut through DeleteChars because ImGui then updates its own length and cursor
    // along with the buffer.
    if (keep < text.size()) data->DeleteChars(static_cast<int>(keep), data->BufTextLen - static_cast<int>(keep));
    return 0;
}

}  // namespace

void KybApp::audio_controls() {
    ui::heading("SCHEDA AUDIO RX  (ingresso dalla radio)", 0.0f);
    rx_source_combo(420.0f);
    ui::help("È la scheda che riceve l'audio della radio: alimenta il waterfall.");
    ui::row_label("Guadagno RX");
    ui::slider_db("##rx_gain_db", rx_gain_db, -30.0f, 30.0f, 260.0f);

    ui::heading("AUDIO DALLA RETE  (VBAN)", SECTION_GAP);
    network_audio_controls();
    // Drawn after the controls, so the text already names a port changed in this frame.
    ui::help(vban_help_text(remote::local_ip(), vban_port));

    ui::vspace(SECTION_GAP);
    tx_audio_controls();

    ui::heading("DECODIFICA REALE  (motore WSJT-X jt9)", SECTION_GAP);
    decoder_controls();
    ui::help("Con la scheda audio le decodifiche sono reali; con la \"Banda simulata\" restano di prova.");

    ui::heading("ALTRE ISTANZE  (un secondo ricevitore)", SECTION_GAP);
    instance_controls();
}

void KybApp::network_audio_controls() {
    ui::row_label("Porta UDP");
    ui::drag_u16("##vban_port", vban_port, 0.25f, 1024, 65535, "%lld", 80.0f);
    ImGui::SameLine(0.0f, 12.0f);
    ui::row_label("Nome del flusso");
    ui::text_field("##vban_stream", vban_stream, 130.0f, "qualsiasi (es. Stream1)", ImGuiInputTextFlags_CallbackEdit,
                   vban_name_limit);
    // Applies the same limit to the stored string, which also covers a name that did not come
    // through typing, where the edit callback does not run.
    vban_stream.resize(whole_chars_within(vban_stream, VBAN_NAME_BYTES));
    // Port and name are folded into one device string. Comparing it with the device in use tells
    // whether this very stream is being heard, so editing either field brings the listen button
    // back, and the new values apply when it is clicked.
    const std::string source = audio::vban_device(vban_port, vban_stream);
    const bool listening = audio_source == 1 && audio_device == source;
    const char* button = listening ? "In ascolto##vban" : "Ascolta dalla rete##vban";
    // The width is worked out before drawing, without the hidden part after "##", to decide
    // whether the button fits on this line or must go to the next.
    const float button_w = ImGui::CalcTextSize(button, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(0.0f, 12.0f);
    if (!ui::fits_on_line(button_w)) ImGui::NewLine();
    if (listening) {
        ImGui::BeginDisabled();
        ImGui::Button(button);
        ImGui::EndDisabled();
    } else if (ImGui::Button(button)) {
        set_source(1, source);
    }
}

void KybApp::decoder_controls() {
    const auto [status, color] = decoder_status(jt9_found);
    ui::status_line(status, color);
    ui::text_field("##jt9_path", jt9_path, 330.0f, JT9_HINT);
    // This asks about the last item drawn, so it has to follow the path field directly. It is true
    // in the frame the field is left, which starts a search without the button.
    bool search = ImGui::IsItemDeactivated();
    ImGui::SameLine();
    // The |= always evaluates the button, so it is still drawn in a frame where leaving the field
    // has already asked for a search.
    search |= ImGui::Button("Cerca##jt9");
    if (search) {
        auto found = jt9_search(jt9_path);
        // A failed search clears the earlier result, so the status line does not go on showing a
        // decoder found under another path. It is drawn above, and so changes on the next frame.
        jt9_found = found ? std::optional<std::string>(platform::path_text(*found)) : std::nullopt;
    }
    ui::row_label("Profondità");
    for (const Depth& d : DEPTHS) {
        ImGui::PushID(d.value);
        // The explicit width keeps each choice as wide as its text; with zero a Selectable would
        // take the rest of the row.
        if (ImGui::Selectable(d.label, decode_depth == d.value, ImGuiSelectableFlags_None,
                              ImVec2(ui::text_size(d.label, TextSize::BODY).x + 12.0f, 0.0f)))
            decode_depth = d.value;
        ImGui::PopID();
        ImGui::SameLine();
    }
    ImGui::NewLine();
}

}  // namespace kyb_wom::app
