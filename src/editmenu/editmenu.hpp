#pragma once
// The right-click menu of single-line text fields: Taglia, Copia, Incolla, Seleziona tutto.
//
// The menu does not edit the text itself. A click on an entry records the action and gives the field the keyboard
// focus; before the next frames the application's raw-input hook (`inject`) turns the action into the key presses
// and typed characters that ImGui's InputText handles as if they came from the keyboard (Ctrl+A, Ctrl+X, Ctrl+C,
// or Cmd with macOS behaviour; a paste types the clipboard text, which replaces the selection). Each press is held
// for one frame and released in the next, so a request takes a few frames; `wants_frame` says when to paint again.
//
// GUI thread only.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kyb_wom::editmenu {

// The chosen action, one byte as stored.
enum class EditAction : std::uint8_t { Cut = 0, Copy = 1, Paste = 2, SelectAll = 3 };

// A recorded choice: the text field's ImGui id and the action for it.
struct Request {
    ImGuiID id = 0;
    EditAction action = EditAction::Copy;
    bool operator==(const Request&) const = default;
};

// The id under which the context keeps the pending request (made from "kyb-edit-menu-action").
ImGuiID key();

// Attaches the menu to the last item, which must be a single-line text field, and returns `response` unchanged:
//   bool changed = editmenu::edit_menu(ImGui::InputText("##call", buf, size));
// (or call editmenu::edit_menu() on the line after the field).
bool edit_menu(bool response = false);

// Records `action` for the text field `id` and gives the field the keyboard focus in the next frame; replaces any
// request not yet carried out. Call inside a frame.
void request(ImGuiContext& ctx, ImGuiID id, EditAction action);

// The request waiting for the next `inject`, if any.
std::optional<Request> pending(ImGuiContext& ctx);

// True while a request or its key presses are still to come: the application should paint another frame.
bool wants_frame(ImGuiContext& ctx);

// The clipboard as text through ImGui's clipboard functions (the GLFW backend's system clipboard); none when it
// cannot be read.
std::optional<std::string> clipboard_text(ImGuiContext& ctx);

namespace detail {
std::optional<Request> take_request(ImGuiContext& ctx);
void carry_out(ImGuiContext& ctx, std::optional<Request> taken, std::optional<std::string> clipboard);
}  // namespace detail

// Called once per frame before ImGui::NewFrame (the input of the frame is the context's ImGuiIO): takes the
// pending request out, so it is carried out once, and presses or releases the keys of the one in progress.
// `read_clipboard(ctx)` returns std::optional<std::string>; it is asked only for a paste. The program passes
// `editmenu::clipboard_text`.
template <class ReadClipboard>
void inject(ImGuiContext& ctx, ReadClipboard&& read_clipboard) {
    std::optional<Request> taken = detail::take_request(ctx);
    std::optional<std::string> clipboard;
    if (taken && taken->action == EditAction::Paste) clipboard = std::forward<ReadClipboard>(read_clipboard)(ctx);
    detail::carry_out(ctx, taken, std::move(clipboard));
}

inline void inject(ImGuiContext& ctx) { inject(ctx, clipboard_text); }

}  // namespace kyb_wom::editmenu
