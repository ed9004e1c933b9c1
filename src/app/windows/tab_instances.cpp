// The Audio tab's section on the other instances: which one this is, the others with "Apri" and a desktop
// launcher each, and a new one made and opened from a typed name.

#include <fmt/format.h>
#include <imgui.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/audio_logic.hpp"
#include "instance/instance.hpp"
#include "platform/datadir.hpp"

namespace kyb_wom::app {

namespace {

// Lists the other instances and carries out at most one action per frame. The buttons just record
// a Pending, and instance_controls acts on it after the whole section is drawn. Opening an
// instance reports its outcome at once in a toast. A desktop launcher is made by a task whose
// future sits in shortcut_job; shortcut_result polls it, shows the outcome and empties it. As long
// as shortcut_job is set, the launcher buttons are disabled, so one task runs at a time.
enum class Action { Open, Shortcut };

// Holds its own copy of the name, because the loop variable it comes from is out of scope when the
// action runs.
struct Pending {
    Action action;
    std::string name;
};

// A disabled button returns false, so callers need no second check of their condition. Begin and
// End test the same unchanged parameter, which keeps the pair balanced as ImGui requires.
bool small_button(const char* label, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::SmallButton(label);
    if (!enabled) ImGui::EndDisabled();
    return clicked;
}

}  // namespace

void KybApp::instance_controls() {
    const std::string own = instance::name();
    ui::status_line(instance_line(own), ACCENT());

    std::optional<Pending> pending;
    for (const std::string& name : instance_rows(own, instance::list())) {
        // The rows repeat the same button labels; the name as ID scope keeps their ImGui ids
        // apart.
        ImGui::PushID(name.c_str());
        ImGui::AlignTextToFramePadding();
        ui::label(instance_label(name), 12.5f, TEXT());
        ImGui::SameLine(0.0f, 12.0f);
        if (ImGui::SmallButton("Apri")) pending = Pending{Action::Open, name};
        // The empty name stands for the main instance, as the toast in open_instance shows, and
        // gets no launcher button.
        if (!name.empty()) {
            ImGui::SameLine();
            if (small_button("Collegamento sul desktop", !shortcut_job)) pending = Pending{Action::Shortcut, name};
        }
        ImGui::PopID();
    }

    ui::row_label("Nuova istanza");
    ui::text_field("##new_instance", new_instance_text, 110.0f, "es. RX2");
    ImGui::SameLine();
    const std::optional<std::string> creatable = creatable_instance(new_instance_text, own);
    // An empty optional disables the button, so the dereference below is reached just when there
    // is a name.
    if (small_button("Crea e apri", creatable.has_value())) {
        pending = Pending{Action::Open, *creatable};
        new_instance_text.clear();
    }
    ui::help(
        "Ogni istanza è una finestra a parte con impostazioni, registro, scheda audio e radio propri: scegli lì la "
        "sua scheda audio (o l'audio dalla rete). Parte con i tuoi dati di stazione, con il CAT e la pagina per il "
        "telefono spenti. A JTAlert si presenta come configurazione WSJT-X \"KYB-WOM-<nome>\".");

    if (!pending) return;
    if (pending->action == Action::Shortcut)
        start_shortcut(pending->name);
    else
        open_instance(pending->name);
}

void KybApp::open_instance(const std::string& name) {
    if (instance::is_open(name)) {
        toast(instance::open_text(instance::clean(name)), AMBER());
        return;
    }
    // The toast below uses the name that launch returns, not the one passed in; an empty one means
    // the main instance.
    auto started = instance::launch(name);
    if (!started) {
        toast(fmt::format("Istanza non aperta: {}", started.error()), RED());
        return;
    }
    if (started->empty())
        toast("Apro l'istanza principale", ACCENT());
    else
        toast(fmt::format("Apro l'istanza {} in una nuova finestra", *started), ACCENT());
}

// The launcher is written by a child process that may take seconds, so it runs beside the frame.
void KybApp::start_shortcut(const std::string& name) {
    // Assigning over a running std::async future would block the frame in its destructor until the
    // task ends.
    if (shortcut_job) return;
    // The name is captured by value because the task outlives the caller's Pending.
    shortcut_job = std::async(std::launch::async, [name] { return instance::desktop_shortcut(name); });
}

void KybApp::shortcut_result() {
    // A wait of zero seconds makes this a poll, so it has to be called repeatedly and returns at
    // once while the task still runs.
    if (!shortcut_job || shortcut_job->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    auto made = shortcut_job->get();
    // get() may be called once per future, so the result is taken first; the reset then enables
    // the launcher buttons again.
    shortcut_job.reset();
    if (made)
        toast(fmt::format("Collegamento creato: {}", platform::path_text(*made)), GREEN());
    else
        toast(fmt::format("Collegamento non creato: {}", made.error()), RED());
}

}  // namespace kyb_wom::app
