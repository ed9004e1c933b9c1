// The Radio (CAT) tab: the radio-control settings, the worker's state, connecting and disconnecting, tuning
// the radio to the band and the PTT test.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>
#include <thread>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/cat_tab_logic.hpp"
#include "editmenu/editmenu.hpp"
#include "platform/datadir.hpp"

namespace kyb_wom::app {

namespace {

// The position of a label is the index of its cat::Backend value: the combo reads the index to
// show the closed face and casts it back on a choice. A reordering here without the same change in
// the enum would select another program.
const std::array<const char*, 7> BACKEND_LABELS = {"Hamlib (radio sulla porta seriale)",
                                                   "Hamlib NET rigctl (rigctld già avviato)",
                                                   "Ham Radio Deluxe",
                                                   "DX Lab Suite Commander",
                                                   "FLRig",
                                                   "OmniRig Rig 1",
                                                   "OmniRig Rig 2"};
// These are the rates on offer, not a check: the closed combo prints the stored number even if it
// is not among them.
constexpr std::array<std::uint32_t, 8> BAUDS = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// In these four lists 0 leaves the matter to the default or does not force it. For the handshake
// that differs from 1, which asks explicitly for none. The numbers are what gets stored in the
// configuration, so they must keep their meaning.
const std::vector<ui::ChoiceOption> DATA_BITS = {{0, "Predefiniti"}, {7, "7"}, {8, "8"}};
const std::vector<ui::ChoiceOption> STOP_BITS = {{0, "Predefiniti"}, {1, "1"}, {2, "2"}};
const std::vector<ui::ChoiceOption> HANDSHAKES = {{0, "Predefinito"}, {1, "Nessuno"}, {2, "XON/XOFF"}, {3, "Hardware"}};
const std::vector<ui::ChoiceOption> LINE_FORCE = {{0, "Non forzare"}, {1, "Alto"}, {2, "Basso"}};

// A row of selectable buttons over a small value; true when one was clicked.
template <typename T, std::size_t N>
bool button_row(T& value, const std::array<std::pair<T, const char*>, N>& options) {
    // Every button is drawn even after a click, and value changes at once. Clicking the button
    // that is already selected also returns true, so callers that care about a real change have to
    // compare the old and new values.
    bool clicked = false;
    for (const auto& [v, text] : options) {
        ImGui::PushID(text);
        if (ImGui::Selectable(text, value == v, ImGuiSelectableFlags_None,
                              ImVec2(ui::text_size(text, TextSize::BODY).x + 12.0f, 0.0f))) {
            value = v;
            clicked = true;
        }
        ImGui::PopID();
        ImGui::SameLine();
    }
    // Each button ends with SameLine, the last one too, so this closes the row before the next
    // widget.
    ImGui::NewLine();
    return clicked;
}

// Wide enough for the port names of this system: "COM12" there, "/dev/ttyUSB0" here.
#ifdef _WIN32
constexpr float SERIAL_COMBO_WIDTH = 110.0f;
#else
constexpr float SERIAL_COMBO_WIDTH = 150.0f;
#endif

// A combo over a port setting; `face` is shown closed; the first option may stand for the empty value. The
// system's ports are listed again each time a port combo opens, so the frame reads no device lists otherwise.
void port_combo(const char* id, float width, std::string& value, const std::string& face,
                std::vector<std::string>& listed, std::optional<std::string> empty_label = std::nullopt) {
    if (!ui::choice_begin(id, width, face)) return;
    // This holds in the first frame of the open popup, which gives one listing per opening. The
    // result stays in the caller's list, which the serial and the PTT combos share.
    if (ImGui::IsWindowAppearing()) listed = cat::serial_ports();
    if (empty_label && ui::choice_item(*empty_label, value.empty())) value.clear();
    for (const std::string& p : port_choices(listed, value))
        if (ui::choice_item(p, value == p)) value = p;
    ui::choice_end();
}

// Works directly on the host and port it is given, so each program keeps its own address when
// another is selected. The widget ids can be shared because one backend is drawn per frame.
void host_port(std::string& host, std::uint16_t& port) {
    ui::begin_field("INDIRIZZO");
    ui::text_field("##cat_host", host, 180.0f);
    ui::end_field();
    ImGui::SameLine(0.0f, 16.0f);
    ui::begin_field("PORTA TCP");
    ui::drag_u16("##cat_tcp_port", port, 0.25f, 1, 65535, "%u", 90.0f);
    ui::end_field();
}

}  // namespace

// Draws the whole tab and edits cat_config in place. Most edits stay in the configuration until
// cat_connect is called; switching split off is the exception and goes to the running worker at
// once. The backend chosen at the top decides which fields follow, while PTT, audio source, mode
// and split appear for all of them.
void KybApp::cat_controls() {
    // The model list is read once per run, off the GUI thread (rigctl has 5 s).
    if (!rig_models && !rig_models_rx) {
        // The thread owns the sending end and the window keeps the receiving one, so the slow
        // listing shares no data with the GUI thread. Being detached, it is never waited for.
        auto [tx, rx] = util::channel<util::Result<std::vector<cat::RigModel>>>();
        try {
            std::thread([tx = std::move(tx)] { tx.send(cat::list_models(cat::hamlib_dir())); }).detach();
            // A stored receiver marks the listing as running, which stops the next frame from
            // starting another.
            rig_models_rx.emplace(std::move(rx));
        } catch (...) {
            // If the thread cannot start, the error becomes the result. Without it both members
            // would stay empty and every frame would try again.
            rig_models = util::Err{"impossibile avviare la lettura dell'elenco"};
        }
    }
    if (rig_models_rx) {
        // Looks without waiting, so frames go on while the listing runs. The result is stored
        // before the receiver is dropped, and an error is kept like a list, so a failed listing is
        // not repeated.
        if (auto got = rig_models_rx->try_recv()) {
            rig_models = std::move(*got);
            rig_models_rx.reset();
        }
    }
    cat::CatConfig& c = cat_config;

    // Status row.
    const Shown status = cat_status_row(cat.has_value(), cat_status, ptt_refusal);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves a box of 10 by 16 for the dot, since drawing on the draw list takes no room in the
    // layout. The circle is centred in it, at 5 and 8 from the corner.
    ImGui::Dummy(ImVec2(10.0f, 16.0f));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5.0f, at.y + 8.0f), 4.5f, to_imgui(status.color));
    ImGui::SameLine();
    ui::label(status.text, 13.0f, status.color);

    ui::heading("PROGRAMMA CHE COMANDA LA RADIO");
    if (ui::choice_begin("##cat_backend", 330.0f, BACKEND_LABELS[c.cat_backend.index()])) {
        for (std::uint8_t i = 0; i < BACKEND_LABELS.size(); ++i)
            if (ui::choice_item(BACKEND_LABELS[i], c.cat_backend.index() == i))
                c.cat_backend = cat::Backend(static_cast<cat::BackendValue>(i));
        ui::choice_end();
    }

    switch (c.cat_backend) {
        case cat::Backend::Hamlib: {
            ui::heading("MODELLO DELLA RADIO");
            ui::label(fmt::format("{}  (n. {})", c.cat_model_name, c.cat_model), TextSize::BODY, ACCENT());
            ui::text_field("##rig_filter", rig_filter, -1.0f, "Cerca: es. IC-7300, FT-991, TS-590…");
            // There are three cases: no result yet, a listing that failed, and a list to choose
            // from. The order matters, because the result may be examined only once it exists.
            if (!rig_models) {
                ui::label("Caricamento elenco radio…", 11.5f, MUTED());
            } else if (!rig_models->ok()) {
                ui::wrapped_label(fmt::format("Elenco radio non disponibile: {}", rig_models->error()), 11.5f, RED());
            } else {
                ImGui::BeginChild("##rig_list", ImVec2(0.0f, 150.0f), false);
                // Monospace, so that the right-aligned numbers line up.
                ImGui::PushFont(font(Family::Mono, 13.0f));
                for (const cat::RigModel* m : filter_models(rig_models->value(), rig_filter)) {
                    // The id separates rows whose visible text is the same.
                    ImGui::PushID(m->id);
                    if (ImGui::Selectable(model_row(*m).c_str(), m->id == c.cat_model)) {
                        // Number and name are stored together, so the line above can name the
                        // radio while the list is still loading or could not be read. Changing one
                        // alone would make that line name the wrong radio.
                        c.cat_model = m->id;
                        c.cat_model_name = m->name;
                    }
                    ImGui::PopID();
                }
                ImGui::PopFont();
                ImGui::EndChild();
            }
            ui::begin_field("PORTA SERIALE");
            port_combo("##serial", SERIAL_COMBO_WIDTH, c.cat_serial, c.cat_serial, serial_port_list);
            ui::end_field();
            ImGui::SameLine(0.0f, 16.0f);
            ui::begin_field("VELOCITÀ");
            if (ui::choice_begin("##baud", 110.0f, std::to_string(c.cat_baud))) {
                for (std::uint32_t b : BAUDS)
                    if (ui::choice_item(std::to_string(b), c.cat_baud == b)) c.cat_baud = b;
                ui::choice_end();
            }
            ui::end_field();
            ImGui::SameLine(0.0f, 16.0f);
            ui::choice_u8("##data_bits", "BIT DATI", c.cat_data_bits, DATA_BITS);
            ui::choice_u8("##stop_bits", "BIT DI STOP", c.cat_stop_bits, STOP_BITS);
            ImGui::SameLine(0.0f, 16.0f);
            ui::choice_u8("##handshake", "HANDSHAKE", c.cat_handshake, HANDSHAKES);
            ui::choice_u8("##dtr_line", "FORZA LINEA DTR", c.cat_dtr, LINE_FORCE);
            ImGui::SameLine(0.0f, 16.0f);
            ui::choice_u8("##rts_line", "FORZA LINEA RTS", c.cat_rts, LINE_FORCE);
            if (c.cat_model < 3)
                ui::help("Il modello \"Dummy\" è una radio finta di prova: nessuna porta seriale usata.", 11.5f);
            if (auto dir = cat::hamlib_dir())
                ui::label(fmt::format("Hamlib: {}", platform::path_text(*dir)), 11.0f, MUTED());
            else
                ui::label("Hamlib non trovato: reinstalla KYB-WOM.", 11.5f, RED());
            break;
        }
        case cat::Backend::HamlibNet:
            host_port(c.cat_host, c.cat_port);
            ui::help(
                "Un rigctld già in esecuzione (anche su un altro computer), per radio condivise con altri programmi.");
            break;
        case cat::Backend::Hrd:
            host_port(c.cat_hrd_host, c.cat_hrd_port);
            ui::help(
                "Apri HRD Rig Control collegato alla radio: KYB-WOM usa il suo server IP (porta 7809), come WSJT-X. "
                "Con HRD lo split funziona come \"Fake It\".");
            break;
        case cat::Backend::Dxlab:
            host_port(c.cat_dx_host, c.cat_dx_port);
            ui::help("Apri DX Lab Commander collegato alla radio e attiva il suo server TCP (porta 52002).");
            break;
        case cat::Backend::Flrig:
            host_port(c.cat_flrig_host, c.cat_flrig_port);
            ui::help("Apri FLRig collegato alla radio: KYB-WOM usa il suo server XML-RPC (porta 12345).");
            break;
        // Both OmniRig entries need no address here, as the radio is set up in OmniRig itself; the
        // backend value alone tells Rig 1 from Rig 2.
        case cat::Backend::Omnirig1:
        case cat::Backend::Omnirig2:
            ui::help(
                "Imposta la radio in OmniRig (Rig 1 o Rig 2): KYB-WOM la comanda attraverso OmniRig, che resta "
                "condivisa con gli altri programmi.");
            break;
    }

    ImGui::Separator();
    ui::heading("METODO PTT");
    // The buttons edit a copy of the index, which is turned back into the enum after a click. The
    // numbers in the row must therefore match the order of cat::PttMethodValue; the mode and split
    // rows below work the same way.
    auto method = c.cat_ptt_method.index();
    if (button_row<std::uint8_t, 4>(method, {{{0, "VOX"}, {1, "CAT"}, {2, "DTR"}, {3, "RTS"}}}))
        c.cat_ptt_method = cat::PttMethod(static_cast<cat::PttMethodValue>(method));
    // Worked out after the buttons, so choosing DTR or RTS shows the port row in the same frame.
    // VOX and CAT key no serial line and need no port.
    const bool line = c.cat_ptt_method == cat::PttMethod::Dtr || c.cat_ptt_method == cat::PttMethod::Rts;
    if (line) {
        ui::row_label("Porta del PTT");
        ImGui::SameLine();
        // An empty PTT port stands for the CAT port. With COM3 as the CAT port the combo shows
        // "come il CAT (COM3)", and the text follows if that port changes later.
        const std::string same = fmt::format("come il CAT ({})", c.cat_serial);
        port_combo("##ptt_port", 160.0f, c.cat_ptt_port, c.cat_ptt_port.empty() ? same : c.cat_ptt_port,
                   serial_port_list, same);
    }
    // Indexed by the PTT method, so it needs one text per method in the same order; DTR and RTS
    // deliberately have equal texts.
    static constexpr std::array<const char*, 4> PTT_HELP = {
        "La radio va in trasmissione da sola quando sente l'audio (VOX).",
        "KYB-WOM manda il comando di trasmissione alla radio nei tuoi periodi di TX.",
        "KYB-WOM alza la linea della porta seriale nei tuoi periodi di TX (interfacce con PTT su DTR/RTS).",
        "KYB-WOM alza la linea della porta seriale nei tuoi periodi di TX (interfacce con PTT su DTR/RTS)."};
    ui::help(PTT_HELP[c.cat_ptt_method.index()]);

    ui::heading("SORGENTE AUDIO IN TRASMISSIONE");
    // Greyed buttons show the stored value and, whatever activates them, leave it as it is.
    const bool cat_ptt = c.cat_ptt_method == cat::PttMethod::Cat;
    std::uint8_t source = c.cat_tx_source;
    ImGui::BeginDisabled(!cat_ptt);
    if (button_row<std::uint8_t, 3>(source,
                                    {{{0, "Predefinita"}, {1, "Posteriore / Dati"}, {2, "Frontale / Microfono"}}}) &&
        cat_ptt)
        c.cat_tx_source = source;
    ImGui::EndDisabled();

    ui::heading("MODO DELLA RADIO");
    auto mode_ctl = c.cat_mode_ctl.index();
    if (button_row<std::uint8_t, 3>(mode_ctl, {{{0, "Non cambiarlo"}, {1, "USB"}, {2, "Dati / Pkt"}}}))
        c.cat_mode_ctl = cat::ModeCtl(static_cast<cat::ModeCtlValue>(mode_ctl));

    ui::heading("SPLIT");
    // Taken before the buttons can change it, so the test below can tell a real switch to no split
    // from a click on the choice already selected.
    const cat::Split split_before = c.cat_split;
    auto split = c.cat_split.index();
    if (button_row<std::uint8_t, 3>(split, {{{0, "Nessuno"}, {1, "Radio"}, {2, "Fake It"}}}))
        c.cat_split = cat::Split(static_cast<cat::SplitValue>(split));
    // Going from Radio or Fake It to none on a connected radio sends the command right away, so
    // the radio does not stay in split until the next connection. The final test guards the call,
    // as there may be no worker.
    if (split_before != cat::Split::None && c.cat_split == cat::Split::None && cat_status.connected && cat)
        cat->send(cat::cmd::Split{false, 0});
    ui::help(
        "Con lo split la radio si sposta in trasmissione e l'audio resta tra 1500 e 2000 Hz, dove i filtri sono "
        "piatti: segnale più pulito.");

    ui::row_label("Leggi la radio ogni");
    ImGui::SameLine();
    ui::drag_u32("##cat_poll", c.cat_poll, 0.25f, 1, 99, "%u s", 80.0f);
    ui::label("Le modifiche valgono dal prossimo \"Collega\".", 11.0f, MUTED());

    // Clicks are only noted here and carried out at the end, because cat decides which buttons
    // this row draws and should not change halfway through.
    bool connect = false, disconnect = false;
    const ui::ButtonLook go{rgb(0xaaf5d7), rgb(0x16463c), ui::brighten(rgb(0x16463c), 1.4f),
                            9.0f,          14.0f,         ImVec2(150.0f, 32.0f)};
    const ui::ButtonLook plain{TEXT(), CARD2(), ui::brighten(CARD2(), 1.4f), 9.0f, 14.0f, ImVec2(110.0f, 32.0f)};
    connect = ui::look_button(cat ? "Ricollega" : "Collega la radio", go);
    if (cat) {
        ImGui::SameLine();
        disconnect = ui::look_button("Scollega", plain);
        if (cat_status.connected) {
            ImGui::SameLine();
            // The button names the frequency that the table gives for the current band and mode,
            // so the user sees the target before clicking.
            const std::string tune = fmt::format("Porta la radio a {} MHz", fmt_mhz(table_mhz(band, mode)));
            if (ui::look_button(tune.c_str(), plain)) cat_tune_band(now_utc());
        }
    }

    const ui::ButtonLook idle{TEXT(), CARD2(), ui::brighten(CARD2(), 1.4f), 9.0f, 14.0f, ImVec2(0.0f, 30.0f)};
    const ui::ButtonLook keyed{rgb(0xffd2d7), rgb(0x781e28), ui::brighten(rgb(0x781e28), 1.4f),
                               9.0f,          14.0f,         ImVec2(0.0f, 30.0f)};
    // Text and colours come from the same flag that a click flips. The click does no more than
    // that: the flag stays set until the next one, which is why the label beside it warns that the
    // radio keeps transmitting.
    if (ui::look_button(ptt_test ? "In trasmissione: clic per smettere" : "Prova PTT", ptt_test ? keyed : idle))
        ptt_test = !ptt_test;
    ImGui::SameLine();
    ui::label("La radio va in trasmissione finché non lo spegni.", 11.0f, MUTED());

    // Runs after all widgets are drawn, so the new connection state shows from the next frame.
    if (connect) cat_connect();
    if (disconnect) cat_disconnect();
}

}  // namespace kyb_wom::app
