// The current instance name, its folders and its rig name.
#include <array>

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::instance {

// Filled by the first set(), even with an empty name; later calls leave it unchanged.
OnceCell<std::string> NAME;

namespace {

// Computed from the name at the first rig_name() call and then kept, so set() has to come before
// that call.
OnceCell<std::string> RIG;

// Names Windows keeps for devices: a folder of that name cannot be made there.
constexpr std::array<std::string_view, 22> DEVICE_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

char32_t clean_char(char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return '-';
}

void strip_dashes(std::u32string& s, bool front) {
    if (front) {
        std::size_t i = 0;
        while (i < s.size() && s[i] == '-') ++i;
        s.erase(0, i);
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
}

}  // namespace

// Turns typed text into a name of A-Z, 0-9 and inner dashes: " rx 2! " is trimmed, becomes "RX-2-"
// and ends as "RX-2". Text with no letter or digit gives an empty name.
std::string clean(std::string_view typed) {
    std::u32string chars;
    for (char32_t c : util::code_points(util::trim(typed))) chars.push_back(clean_char(c));
    // Leading dashes go before the cut so that they do not use up the allowed length; the second
    // pass removes a dash the cut may leave at the end.
    strip_dashes(chars, true);
    if (chars.size() > MAX_NAME_CHARS) chars.resize(MAX_NAME_CHARS);
    strip_dashes(chars, false);
    std::string out(chars.begin(), chars.end());  // only ASCII is left
    // A device name is refused on every system and becomes the empty name, which is the unnamed
    // instance.
    for (auto device : DEVICE_NAMES)
        if (out == device) return {};
    return out;
}

std::optional<std::filesystem::path> base_dir() {
    auto root = platform::user_data_root();
    if (!root) return std::nullopt;
    return *root / "KYB-WOM";
}

std::optional<std::filesystem::path> dir_for(std::string_view name) {
    auto base = base_dir();
    if (!base) return std::nullopt;
    // The unnamed instance lives in the base folder itself, above the folders of the named ones.
    if (name.empty()) return base;
    return *base / "istanze" / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string name() {
    const std::string* n = NAME.get();
    return n ? *n : std::string();
}

void set(std::string_view typed) { NAME.set(clean(typed)); }

std::optional<std::filesystem::path> data_dir() { return dir_for(name()); }

std::string rig_name_for(std::string_view name) {
    return name.empty() ? std::string("KYB-WOM") : "KYB-WOM-" + std::string(name);
}

const std::string& rig_name() {
    return RIG.get_or_init([] { return rig_name_for(name()); });
}

}  // namespace kyb_wom::instance
