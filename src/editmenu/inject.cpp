// Turning a recorded menu choice into the keyboard input that ImGui's InputText handles itself.

#include <imgui_internal.h>

#include <algorithm>
#include <iterator>

#include "editmenu/editmenu.hpp"
#include "editmenu/memory.hpp"

namespace kyb_wom::editmenu {

namespace detail {

namespace {

// The field is activated in the frame after the request; a field that is not active by the check before the
// frame after that was not drawn, and the request is dropped.
constexpr int FRAMES_TO_ACTIVATE = 2;

Modifiers modifiers_of(const ImGuiIO& io) { return {io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper}; }

void set_modifiers(ImGuiIO& io, const Modifiers& m) {
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = m.super;
}

// ImGui's shortcut modifier: Cmd with macOS behaviour, Ctrl otherwise, and nothing else held.
Modifiers command_modifier(const ImGuiIO& io) {
    Modifiers m;
    (io.ConfigMacOSXBehaviors ? m.super : m.ctrl) = true;
    return m;
}

std::optional<int> key_index(const ImGuiIO& io, ImGuiKey key) {
    const int index = io.KeyMap[key];
    if (index < 0 || index >= static_cast<int>(std::size(io.KeysDown))) return std::nullopt;
    return index;
}

// Undoes the previous frame's input. A modifier that a real key event has changed since is left as it is.
void release(ImGuiIO& io, const Held& held) {
    if (held.key_index) io.KeysDown[*held.key_index] = false;
    const auto restore = [](bool& flag, bool forced, bool before) {
        if (flag == forced) flag = before;
    };
    restore(io.KeyCtrl, held.forced.ctrl, held.before.ctrl);
    restore(io.KeyShift, held.forced.shift, held.before.shift);
    restore(io.KeyAlt, held.forced.alt, held.before.alt);
    restore(io.KeySuper, held.forced.super, held.before.super);
}

// One frame's input. Every other modifier is cleared: ImGui takes a shortcut only with the command modifier alone
// and drops characters typed with Ctrl.
Held press(ImGuiIO& io, const Step& step) {
    Held held{std::nullopt, modifiers_of(io), step.command ? command_modifier(io) : Modifiers{}};
    set_modifiers(io, held.forced);
    if (step.key) {
        held.key_index = key_index(io, *step.key);
        if (held.key_index) io.KeysDown[*held.key_index] = true;
    } else {
        io.AddInputCharactersUTF8(step.text.c_str());
    }
    return held;
}

bool has_selection(const ImGuiContext& ctx, ImGuiID field) {
    return ctx.InputTextState.ID == field && ctx.InputTextState.HasSelection();
}

// The inputs of a request, worked out once its field is active and its edit state is the field's own.
std::deque<Step> steps_for(const Run& run, const ImGuiContext& ctx) {
    const Step select_all{ImGuiKey_A, true, {}};
    switch (run.request.action) {
        case EditAction::SelectAll:
            return {select_all};
        case EditAction::Paste: {
            const Step typed{std::nullopt, false, run.text};
            if (run.field_had_state) return {typed};
            // ImGui opens a field it holds no state for with the whole text selected; the paste goes to the end of
            // the text instead of replacing it.
            return {Step{ImGuiKey_End, false, {}}, typed};
        }
        case EditAction::Cut:
        case EditAction::Copy: {
            const Step shortcut{run.request.action == EditAction::Cut ? ImGuiKey_X : ImGuiKey_C, true, {}};
            // Without a selection the whole text is taken.
            if (has_selection(ctx, run.request.id)) return {shortcut};
            return {select_all, shortcut};
        }
    }
    return {};
}

std::optional<Run> start(const ImGuiContext& ctx, const Request& request, std::optional<std::string> clipboard) {
    if (request.action == EditAction::Paste && (!clipboard || clipboard->empty())) return std::nullopt;
    Run run;
    run.request = request;
    run.field_had_state = ctx.InputTextState.ID == request.id;
    if (clipboard) run.text = std::move(*clipboard);
    return run;
}

}  // namespace

std::optional<Request> take_request(ImGuiContext& ctx) { return std::exchange(memory_of(ctx).pending, std::nullopt); }

void carry_out(ImGuiContext& ctx, std::optional<Request> taken, std::optional<std::string> clipboard) {
    Memory& memory = memory_of(ctx);
    ImGuiIO& io = ctx.IO;
    if (memory.held) release(io, *std::exchange(memory.held, std::nullopt));
    if (taken) memory.run = start(ctx, *taken, std::move(clipboard));
    if (!memory.run) return;

    Run& run = *memory.run;
    if (ctx.ActiveId != run.request.id) {
        if (++run.checks >= FRAMES_TO_ACTIVATE) memory.run.reset();
        return;
    }
    if (!run.planned) {
        run.steps = steps_for(run, ctx);
        run.planned = true;
    }
    if (!run.steps.empty()) {
        memory.held = press(io, run.steps.front());
        run.steps.pop_front();
    }
    if (run.steps.empty()) memory.run.reset();
}

}  // namespace detail

void request(ImGuiContext& ctx, ImGuiID id, EditAction action) {
    if (id == 0) return;
    // ImGui's remote activation (what ActivateItem does), taken as text input and keeping the field's cursor and
    // selection when ImGui still holds its edit state; a field without one starts with its whole text selected.
    ctx.NavNextActivateId = id;
    ctx.NavNextActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
    detail::memory_of(ctx).pending = Request{id, action};
}

std::optional<std::string> clipboard_text(ImGuiContext& ctx) {
    if (!ctx.IO.GetClipboardTextFn) return std::nullopt;
    const char* text = ctx.IO.GetClipboardTextFn(ctx.IO.ClipboardUserData);
    if (!text) return std::nullopt;
    return std::string(text);
}

}  // namespace kyb_wom::editmenu
