#pragma once
// What the menu remembers per ImGui context between frames. Kept in a context hook, so it lives exactly as long as
// the context and every context has its own.

#include <imgui.h>

#include <deque>
#include <optional>
#include <string>

#include "editmenu/editmenu.hpp"

namespace kyb_wom::editmenu::detail {

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

// One input of a request: a key (an ImGuiKey_ value), held with the command modifier alone or with no modifier,
// or typed text.
struct Step {
    std::optional<ImGuiKey> key;
    bool command = false;
    std::string text;
};

// A request taken from memory, waiting for its field to be active and then played step by step.
struct Run {
    Request request;
    std::string text;              // what a paste types
    bool field_had_state = false;  // ImGui still held the field's edit state (its cursor) when the request was taken
    int checks = 0;                // frames seen without the field being active
    bool planned = false;
    std::deque<Step> steps;
};

// An input of the previous frame to undo: the key held down (none for typed text) and the modifier flags.
struct Held {
    std::optional<int> key_index;
    Modifiers before;
    Modifiers forced;
};

struct Memory {
    std::optional<Request> pending;
    std::optional<Run> run;
    std::optional<Held> held;
};

Memory& memory_of(ImGuiContext& ctx);

}  // namespace kyb_wom::editmenu::detail
