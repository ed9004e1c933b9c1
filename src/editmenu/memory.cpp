/*
 * Finds or creates the Memory tied to an ImGui context by walking the context's hooks, where
 * UserData is the owning pointer, so even a query on a fresh context allocates its Memory and adds
 * a hook.
 */
#include "editmenu/memory.hpp"

#include <imgui_internal.h>

namespace kyb_wom::editmenu {

ImGuiID key() {
    static const ImGuiID id = ImHashStr("kyb-edit-menu-action");
    return id;
}

namespace detail {

namespace {

void forget(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<Memory*>(hook->UserData);
    // A null pointer makes memory_of skip this hook from here on.
    hook->UserData = nullptr;
}

}  // namespace

Memory& memory_of(ImGuiContext& ctx) {
    for (ImGuiContextHook& hook : ctx.Hooks) {
        if (hook.Owner == key() && hook.Type == ImGuiContextHookType_Shutdown && hook.UserData)
            return *static_cast<Memory*>(hook.UserData);
    }
    // Freed by the context's shutdown hook when the context is destroyed.
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = key();
    hook.Callback = forget;
    auto* memory = new Memory();
    hook.UserData = memory;
    // AddContextHook stores a copy, so the local hook may go out of scope.
    ImGui::AddContextHook(&ctx, &hook);
    return *memory;
}

}  // namespace detail

std::optional<Request> pending(ImGuiContext& ctx) { return detail::memory_of(ctx).pending; }

bool wants_frame(ImGuiContext& ctx) {
    const detail::Memory& m = detail::memory_of(ctx);
    return m.pending || m.run || m.held;
}

}  // namespace kyb_wom::editmenu
