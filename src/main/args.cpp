/*
 * Turns the argument list into a StartArgs record and holds the small text rules that process
 * start relies on. Number parsing accepts nothing but plain digits and falls back to a neutral
 * result instead of failing: 0 for a process id, the default size for a picture. None of these
 * functions keeps state, so each result follows from its arguments alone.
 */
#include <charconv>
#include <cstdint>

#include "main/main.hpp"
#include "settings/records.hpp"
#include "util/utf8.hpp"
#include "util/version.hpp"

namespace kyb_wom::main {

namespace {
constexpr std::string_view INSTANCE = "--instance";
constexpr std::string_view INSTANCE_JOINED = "--instance=";

bool digits_only(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A positive decimal number that fits an int, or none.
std::optional<int> positive_int(std::string_view s) {
    // Refuses signs and blanks first, because from_chars would read "-5" as a valid int. A value
    // too large for int, such as 2147483648, is caught by the error code below.
    if (!digits_only(s)) return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v <= 0) return std::nullopt;
    return v;
}

}  // namespace

StartArgs scan_args(std::span<const std::string> args) {
    StartArgs out;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        const bool has_value = k + 1 < args.size();
        // An option that needs a value but stands last matches no branch and is skipped silently.
        if (a == INSTANCE && has_value) {
            // The first name wins, but a later --instance still consumes its value, so that value
            // is never taken for an option.
            if (!out.instance) out.instance = args[k + 1];
            ++k;
        } else if (a == "--screenshot" && has_value) {
            out.screenshot = args[k + 1];
            ++k;
        } else if (a.starts_with(INSTANCE_JOINED)) {
            if (!out.instance) out.instance = a.substr(INSTANCE_JOINED.size());
        } else if (a == "--write-art" && has_value) {
            // Returning here leaves the rest unread, so an --instance counts only when it stands
            // before the one-shot option.
            out.one_shot = WriteArt{args[k + 1]};
            return out;
        } else if (a == "--write-icon" && has_value) {
            out.one_shot = WriteIcon{args[k + 1]};
            return out;
        } else if (a == "--jtalert-stub" && has_value) {
            out.one_shot = JtalertStub{parse_pid(args[k + 1])};
            return out;
        }
    }
    return out;
}

std::uint32_t parse_pid(std::string_view text) {
    // from_chars takes no plus sign, so one is removed here: "+42" gives 42, while "+" and "++42"
    // give 0.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (!digits_only(text)) return 0;
    std::uint32_t pid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return pid;
}

// Decided by the rule the application state applies at start, so this check and the UDP link agree.
bool jtalert_applies(const settings::Map& values) { return settings::jtalert_path_applies(values); }

std::vector<std::string> relaunch_args(std::span<const std::string> args) {
    std::vector<std::string> out;
    for (const auto& a : args)
        if (!a.starts_with("--rig-name")) out.push_back(a);
    return out;
}

std::string window_title(std::string_view instance_name) {
    const std::string program = "KYB-WOM " + std::string(util::VERSION);
    if (instance_name.empty()) return program + " — stazione digitale";
    return program + " — istanza " + std::string(instance_name);
}

std::pair<int, int> shot_size(std::optional<std::string_view> text) {
    constexpr std::pair<int, int> DEFAULT{1440, 900};
    if (!text) return DEFAULT;
    // Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" leaves "720x2",
    // which is no number. One bad half discards both, so a given width is never paired with the
    // default height.
    const std::size_t x = text->find('x');
    if (x == std::string_view::npos) return DEFAULT;
    const auto w = positive_int(util::trim(text->substr(0, x)));
    const auto h = positive_int(util::trim(text->substr(x + 1)));
    if (!w || !h) return DEFAULT;
    return {*w, *h};
}

}  // namespace kyb_wom::main
