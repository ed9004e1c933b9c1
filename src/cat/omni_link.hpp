#pragma once
// The link to OmniRig: a PowerShell script of ours, started as a child, talks to OmniRig's automation server
// and answers one line per request line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "assets/embed.hpp"
#include "cat/rig.hpp"
#include "platform/process.hpp"
#include "util/channel.hpp"

namespace kyb_wom::assets {
Bytes omnirig_script();
}

namespace kyb_wom::cat {

inline constexpr std::string_view OMNI_SCRIPT_NAME = "kyb-wom-omnirig.ps1";

// How long the link waits; tests shorten them.
struct OmniTimes {
    std::chrono::milliseconds first_line = std::chrono::seconds(15);
    std::chrono::milliseconds answer = std::chrono::seconds(5);
    // After "q": how long the script has to end before it is ended.
    std::chrono::milliseconds quit_pause = std::chrono::milliseconds(200);
    // When the link is dropped without a goodbye: how long the script has to end after its input closed.
    std::chrono::milliseconds drop_grace = std::chrono::seconds(1);
};

class OmniLink : public Rig {
public:
    // Writes the script into `script_dir` (when it differs), starts PowerShell on it for rig 1 or 2 and waits
    // for the script's first line.
    static util::Result<Opened> start(int rig, const std::filesystem::path& script_dir, Waiter& waiter,
                                      OmniTimes times = {});

    OmniLink(platform::Process child, Waiter& waiter, OmniTimes times);
    OmniLink(const OmniLink&) = delete;
    OmniLink& operator=(const OmniLink&) = delete;
    // Closes the script's input, ends the script when it has not ended within the grace, joins the reader.
    ~OmniLink() override;

    util::Result<std::optional<std::uint64_t>> get_freq() override;
    util::Result<std::string> get_mode() override;
    util::Result<std::int32_t> command(const CatCmd& cmd) override;
    std::optional<std::string> problem() override { return problem_; }
    util::Status close() override;

    // Sends one request line; 0 when the answer is "OK", else 1.
    util::Result<std::int32_t> ok(std::string_view request);

private:
    // Sends one request line and waits for the next answer line.
    util::Result<std::string> ask(std::string_view request);
    // The next line of the script within `limit`.
    util::Result<std::string> next_line(std::chrono::milliseconds limit);
    void end_child(std::chrono::milliseconds grace);

    platform::Process child_;
    Waiter& waiter_;
    OmniTimes times_;
    util::Receiver<std::string> lines_;
    std::thread reader_;
    std::string mode_;
    std::optional<std::string> problem_;
    bool ended_ = false;
};

// The PowerShell program below the Windows folder, in "System32" or "SysWOW64".
std::filesystem::path powershell_path(const std::filesystem::path& windows, std::string_view subfolder);
// The mode text of an OmniRig mode number; empty unless exactly one known bit is set.
std::string omni_mode(std::string_view number);
// Writes the script file unless it already holds the script; its path.
util::Result<std::filesystem::path> write_omni_script(const std::filesystem::path& dir);

}  // namespace kyb_wom::cat
