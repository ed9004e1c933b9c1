// Further instances: listing and creating them with first settings taken from the current instance.
#include <algorithm>
#include <charconv>
#include <limits>

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "settings/store.hpp"

namespace kyb_wom::instance {

namespace {

// The fallback stands in wherever the key is missing or its value is no valid port, both for the
// new instance and when counting ports in use.
struct PortOverride {
    std::string_view key;
    std::uint16_t fallback;
};
constexpr PortOverride PORT_KEYS[] = {{"remote_port", 8073}, {"cat_port", 4532}};

struct FixedOverride {
    std::string_view key;
    std::string_view value;
};
// Put over whatever the current instance has, so a new one does not inherit its enabled switches
// or its audio source.
constexpr FixedOverride FIXED_KEYS[] = {{"cat_enabled", "false"},
                                        {"remote_enabled", "false"},
                                        {"fwd_enabled", "false"},
                                        {"audio_source", "off"},
                                        {"audio_device", ""}};

// An unsigned 16-bit decimal number with an optional "+".
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only one sign is dropped: "+8073" gives 8073, while "++8073" and "-1" give nothing.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "80a". The range is tested on the wider type,
    // before the cast could turn 65536 into 0.
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::string> value_of(const Pairs& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

// Replaces the value where the key stands, otherwise appends the pair, so the list may no longer
// be sorted by key afterwards.
void put(Pairs& pairs, std::string_view key, std::string value) {
    for (auto& [k, v] : pairs)
        if (k == key) {
            v = std::move(value);
            return;
        }
    pairs.emplace_back(std::string(key), std::move(value));
}

std::uint16_t saturating_add(std::uint16_t base, std::size_t add) {
    // Added in the wider type and then capped: 65530 + 10 gives 65535 instead of wrapping round to
    // 4.
    std::size_t sum = static_cast<std::size_t>(base) + add;
    return static_cast<std::uint16_t>(std::min<std::size_t>(sum, std::numeric_limits<std::uint16_t>::max()));
}

// The first port from `wanted` upward that no existing instance uses (the last port when all are taken).
std::uint16_t free_port(std::uint16_t wanted, const std::set<std::uint16_t>& taken) {
    // With 8075 and 8076 taken, a wanted 8075 gives 8077. The upper bound is tested before the
    // increment, so the port cannot wrap to 0.
    std::uint16_t port = wanted;
    while (taken.count(port) && port < std::numeric_limits<std::uint16_t>::max()) ++port;
    return port;
}

// Every port that the settings file of an existing instance uses (defaults where a file lacks the key).
std::set<std::uint16_t> ports_in_use(const std::vector<std::string>& names, std::string_view skip) {
    std::set<std::uint16_t> taken;
    std::vector<std::string> all = names;
    // The empty name stands for the main instance, which list does not return but whose ports
    // count as well.
    all.insert(all.begin(), std::string());
    for (const auto& name : all) {
        // The instance being created already has its folder and so is in `names`; without this
        // test the fallback ports would count as taken by itself.
        if (name == skip) continue;
        auto dir = dir_for(name);
        if (!dir) continue;
        auto read = settings::read_file(*dir / std::string(settings::FILE_NAME));
        for (const auto& port_key : PORT_KEYS) {
            auto it = read.values.find(std::string(port_key.key));
            auto port = it == read.values.end() ? std::optional<std::uint16_t>() : parse_port(it->second);
            taken.insert(port.value_or(port_key.fallback));
        }
    }
    return taken;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

Pairs first_settings(Pairs current, std::size_t n, const std::set<std::uint16_t>& taken) {
    std::sort(current.begin(), current.end());
    for (const auto& fixed : FIXED_KEYS) put(current, fixed.key, std::string(fixed.value));
    for (const auto& port_key : PORT_KEYS) {
        auto value = value_of(current, port_key.key);
        auto base = value ? parse_port(*value) : std::nullopt;
        // The shift grows with the number of instances: from 8073 with n = 1 the search starts at
        // 8075. A value near the top is capped at 65535.
        std::uint16_t port = free_port(saturating_add(base.value_or(port_key.fallback), n + 1), taken);
        put(current, port_key.key, std::to_string(port));
    }
    return current;
}

std::vector<std::string> list() {
    std::vector<std::string> names;
    auto base = base_dir();
    if (!base) return names;
    std::error_code ec;
    std::filesystem::directory_iterator it(*base / "istanze", ec), end;
    // A folder that is missing or cannot be opened gives an empty list, not an error.
    if (ec) return names;
    // An entry whose type cannot be read (a link into nothing or into itself) is skipped; a failed read of the
    // folder itself leaves the iterator at its end.
    for (; it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) continue;
        std::string entry = platform::path_text(it->path().filename());
        // Only names already in clean form are listed. The other functions clean what is typed
        // before looking for its folder, so a folder with any other name could not be reached by
        // them.
        if (!entry.empty() && clean(entry) == entry) names.push_back(entry);
    }
    // The directory iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

util::Result<std::string> create(std::string_view typed) {
    std::string clean_name = clean(typed);
    if (clean_name.empty()) return util::Err{std::string(EMPTY_NAME_ERROR)};
    auto dir = dir_for(clean_name);
    if (!dir) return util::Err{std::string(NO_DATA_DIR_ERROR)};
    auto file = *dir / std::string(settings::FILE_NAME);
    std::error_code ec;
    // The settings file, not the folder, marks an instance as set up. An existing one is returned
    // unchanged, so create may be called repeatedly, and a folder left without settings is
    // completed on the next call.
    if (std::filesystem::exists(file, ec)) return clean_name;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return util::Err{error_text(ec)};

    settings::Map current = settings::load();
    Pairs pairs(current.begin(), current.end());
    // Must come after create_directories, so that the new folder is in the list and its size
    // counts the new instance, as first_settings expects. With one further instance already there
    // the size is 2, and a current port 8073 leads to 8076 if that is free.
    auto names = list();
    pairs = first_settings(std::move(pairs), names.size(), ports_in_use(names, clean_name));
    auto written = settings::write_file(file, pairs);
    if (!written) return util::Err{written.error()};
    return clean_name;
}

}  // namespace kyb_wom::instance
