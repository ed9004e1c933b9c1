#pragma once
// What the GUI thread and the radio worker exchange: commands one way, the shared status the other.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kyb_wom::cat {

// The command alternatives live apart from the settings' choice types of the same name (`cat::Split`).
namespace cmd {
struct Freq {
    std::uint64_t hz = 0;
};
struct Mode {
    std::string text;
};
struct Ptt {
    bool on = false;
};
struct Split {
    bool on = false;
    std::uint64_t tx_hz = 0;  // read only when on
};
struct Stop {};
}  // namespace cmd

// One command to the worker; the alternatives in this order.
using CatCmd = std::variant<cmd::Freq, cmd::Mode, cmd::Ptt, cmd::Split, cmd::Stop>;

// The radio as the worker last saw it.
struct CatStatus {
    std::optional<std::uint64_t> dial_hz;
    std::string rig_mode;
    std::string message;
    std::string rig_label;
    bool connected = false;
    bool transmitting = false;
    bool error = false;
    // PTT-on commands the radio refused or that failed, counted over the life of the worker, so that each
    // refusal can be told once.
    std::uint32_t ptt_refusals = 0;
    // The radio was asked to unkey and has not confirmed it: it may still be on the air; the worker retries.
    bool keyed_unwanted = false;

    bool operator==(const CatStatus&) const = default;
};

}  // namespace kyb_wom::cat
