#pragma once
// One connected radio, whatever program stands between us and it: the worker talks to every back end
// through this interface only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cat/config.hpp"
#include "cat/stop.hpp"
#include "cat/types.hpp"
#include "util/result.hpp"

namespace kyb_wom::cat {

// Result codes of `Rig::command` the worker tells apart; any other non-zero code is a refusal.
inline constexpr std::int32_t DONE = 0;
inline constexpr std::int32_t NO_TX_BUTTON = 2;

class Rig {
public:
    virtual ~Rig() = default;
    // The dial frequency in Hz; nothing when the radio program answered without a usable number.
    virtual util::Result<std::optional<std::uint64_t>> get_freq() = 0;
    // The current mode text, possibly empty.
    virtual util::Result<std::string> get_mode() = 0;
    virtual util::Result<std::int32_t> command(const CatCmd& cmd) = 0;
    // Why the radio cannot be used although the link works.
    virtual std::optional<std::string> problem() { return std::nullopt; }
    // The last messages before the link is dropped (PTT off among them).
    virtual util::Status close() = 0;
};

// An open link and the label of "Collegato a {}".
struct Opened {
    std::unique_ptr<Rig> rig;
    std::string label;
};

// Opens the link of the configured back end. The link keeps `waiter` for its blocking steps; `own_dir` is the
// instance's own folder, for the files a link needs beside it (the OmniRig script).
util::Result<Opened> open_rig(const CatConfig& config, Waiter& waiter, const std::filesystem::path& own_dir = {});

// True when the mode text names a data mode: upper-cased, it begins with "PKT" or contains "DATA".
bool is_data(std::string_view mode);
// The radio's own spelling, from its mode list, of the wanted mode.
std::string pick_mode(const std::vector<std::string>& modes, std::string_view wanted);

// An optional sign, then decimal digits only, fitting 32 bits.
std::optional<std::int32_t> parse_i32(std::string_view text);
// A frequency in Hz read from a decimal number; nothing for text, infinity or not-a-number.
std::optional<std::uint64_t> parse_hz(std::string_view text);

}  // namespace kyb_wom::cat
