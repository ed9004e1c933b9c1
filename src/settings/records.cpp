/*
 * Rebuilds the radio, contest, UDP and online logbook records from a settings map, and appends
 * them again as pairs of key and text. Each record has a reader and an appender that must name the
 * same keys, since nothing else ties a field to its key. Readers report no errors: a missing or
 * invalid value becomes the table's default or, for some radio keys, a choice drawn from an older
 * key. Appenders add to the end of the caller's list, so the order of their lines is the order of
 * the pairs.
 */
#include "settings/records.hpp"

namespace kyb_wom::settings {

namespace {

// T must be at least as wide as the `bits` of the key's row, and the row's default must fit too.
// If a 16-bit row were widened without its field, 70000 would silently become 4464.
template <typename T>
T narrow(std::uint64_t v) {
    return static_cast<T>(v);  // the key's width guarantees the fit
}

// These keys have no table row, so the text comes back unchecked. An absent key stays distinct
// from an empty value, which the cat_launch case relies on.
std::optional<std::string> legacy(const Map& map, std::string_view key) {
    auto it = map.find(std::string(key));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// The key is plain text here, unlike the compile-time lookup of key_row: a misspelt name compiles
// and writes an entry that no reader asks for. Nothing checks for duplicates either.
void put(Pairs& out, std::string_view key, std::string value) { out.emplace_back(std::string(key), std::move(value)); }

void put_uint(Pairs& out, std::string_view key, std::uint64_t value) { put(out, key, std::to_string(value)); }

}  // namespace

// For the backend, PTT method and mode control, a valid word under the new key wins, then the
// legacy key is consulted, then a default applies. Those defaults are spelled out in the branches,
// so changing the table's fallback alone has no effect on them.
cat::CatConfig read_cat(const Map& m) {
    cat::CatConfig c = cat::CatConfig::defaults();
    c.cat_enabled = flag_or_default(m, key_row("cat_enabled"));
    if (auto w = read_word(m, key_row("cat_backend"))) {
        // The dereference is unchecked: each word in BACKEND_WORDS must be known to from_key. Add
        // a new word in both places. The same holds for PTT_WORDS and MODE_CTL_WORDS below.
        c.cat_backend = *cat::Backend::from_key(*w);
    } else {
        auto launch = legacy(m, "cat_launch");
        // Only a cat_launch that is present and not "true" selects HamlibNet. With the key absent
        // the choice is Hamlib, the same as for "true".
        c.cat_backend = launch && *launch != "true" ? cat::Backend::HamlibNet : cat::Backend::Hamlib;
    }
    c.cat_model = static_cast<std::int32_t>(signed_or_default(m, key_row("cat_model")));
    c.cat_model_name = text_or_default(m, key_row("cat_model_name"));
    c.cat_serial = text_or_default(m, key_row("cat_serial"));
    c.cat_baud = narrow<std::uint32_t>(unsigned_or_default(m, key_row("cat_baud")));
    // The 8-bit rows from here to cat_rts have no upper bound besides their width: "255" is kept,
    // "256" is invalid and gives the default 0.
    c.cat_data_bits = narrow<std::uint8_t>(unsigned_or_default(m, key_row("cat_data_bits")));
    c.cat_stop_bits = narrow<std::uint8_t>(unsigned_or_default(m, key_row("cat_stop_bits")));
    c.cat_handshake = narrow<std::uint8_t>(unsigned_or_default(m, key_row("cat_handshake")));
    c.cat_dtr = narrow<std::uint8_t>(unsigned_or_default(m, key_row("cat_dtr")));
    c.cat_rts = narrow<std::uint8_t>(unsigned_or_default(m, key_row("cat_rts")));
    c.cat_host = text_or_default(m, key_row("cat_host"));
    // Port 0 is accepted for the radio ports, whose rows start at 0; "65536" does not fit 16 bits
    // and gives the default 4532.
    c.cat_port = narrow<std::uint16_t>(unsigned_or_default(m, key_row("cat_port")));
    c.cat_hrd_host = text_or_default(m, key_row("cat_hrd_host"));
    c.cat_hrd_port = narrow<std::uint16_t>(unsigned_or_default(m, key_row("cat_hrd_port")));
    c.cat_dx_host = text_or_default(m, key_row("cat_dx_host"));
    c.cat_dx_port = narrow<std::uint16_t>(unsigned_or_default(m, key_row("cat_dx_port")));
    c.cat_flrig_host = text_or_default(m, key_row("cat_flrig_host"));
    c.cat_flrig_port = narrow<std::uint16_t>(unsigned_or_default(m, key_row("cat_flrig_port")));
    if (auto w = read_word(m, key_row("cat_ptt_method"))) {
        c.cat_ptt_method = *cat::PttMethod::from_key(*w);
    } else {
        // An empty optional compares unequal to "true", so an absent cat_ptt gives Vox just as any
        // other text does.
        c.cat_ptt_method = legacy(m, "cat_ptt") == "true" ? cat::PttMethod::Cat : cat::PttMethod::Vox;
    }
    c.cat_ptt_port = text_or_default(m, key_row("cat_ptt_port"));
    c.cat_tx_source = narrow<std::uint8_t>(unsigned_or_default(m, key_row("cat_tx_source")));
    if (auto w = read_word(m, key_row("cat_mode_ctl"))) {
        c.cat_mode_ctl = *cat::ModeCtl::from_key(*w);
    } else {
        c.cat_mode_ctl = legacy(m, "cat_data_mode") == "true" ? cat::ModeCtl::Data : cat::ModeCtl::Usb;
    }
    // No legacy key stands behind this one. An invalid word is read as "none", and the last
    // value_or also covers a word that from_key does not know.
    c.cat_split = cat::Split::from_key(read_word(m, key_row("cat_split")).value_or("none")).value_or(cat::Split::None);
    c.cat_poll = narrow<std::uint32_t>(unsigned_or_default(m, key_row("cat_poll")));
    return c;
}

// The legacy keys are not appended. A choice taken from cat_launch, cat_ptt or cat_data_mode goes
// out under the new key, which then takes precedence when read back.
void append_cat(const cat::CatConfig& c, Pairs& out) {
    put(out, "cat_enabled", write_flag(c.cat_enabled));
    // The text from key() has to be one of the row's words, or the next read treats it as invalid
    // and falls back.
    put(out, "cat_backend", std::string(c.cat_backend.key()));
    put(out, "cat_model", write_int(c.cat_model));
    put(out, "cat_model_name", c.cat_model_name);
    put(out, "cat_serial", c.cat_serial);
    put_uint(out, "cat_baud", c.cat_baud);
    put_uint(out, "cat_data_bits", c.cat_data_bits);
    put_uint(out, "cat_stop_bits", c.cat_stop_bits);
    put_uint(out, "cat_handshake", c.cat_handshake);
    put_uint(out, "cat_dtr", c.cat_dtr);
    put_uint(out, "cat_rts", c.cat_rts);
    put(out, "cat_host", c.cat_host);
    put_uint(out, "cat_port", c.cat_port);
    put(out, "cat_hrd_host", c.cat_hrd_host);
    put_uint(out, "cat_hrd_port", c.cat_hrd_port);
    put(out, "cat_dx_host", c.cat_dx_host);
    put_uint(out, "cat_dx_port", c.cat_dx_port);
    put(out, "cat_flrig_host", c.cat_flrig_host);
    put_uint(out, "cat_flrig_port", c.cat_flrig_port);
    put(out, "cat_ptt_method", std::string(c.cat_ptt_method.key()));
    put(out, "cat_ptt_port", c.cat_ptt_port);
    put_uint(out, "cat_tx_source", c.cat_tx_source);
    put(out, "cat_mode_ctl", std::string(c.cat_mode_ctl.key()));
    put(out, "cat_split", std::string(c.cat_split.key()));
    put_uint(out, "cat_poll", c.cat_poll);
}

contest::Config read_contest_config(const Map& m) {
    contest::Config c = contest::Config::defaults();
    auto kind = read_word(m, key_row("contest_kind"));
    c.kind = contest::Contest::from_key(kind.value_or("")).value_or(contest::Contest::WW_DIGI);
    // The row's lower bound is 1, so a stored "0" is read as 1.
    c.serial = narrow<std::uint32_t>(unsigned_or_default(m, key_row("contest_serial")));
    c.start = number_or_default(m, key_row("contest_start"));
    c.state = text_or_default(m, key_row("contest_state"));
    // The class, section, operator, power and location rows refuse an empty value, so clearing one
    // brings its default back on the next read, such as "1D" here. The other text fields may stay
    // empty.
    c.fd_class = text_or_default(m, key_row("contest_fd_class"));
    c.section = text_or_default(m, key_row("contest_section"));
    c.auto_log = flag_or_default(m, key_row("contest_auto_log"));
    c.name = text_or_default(m, key_row("contest_name"));
    c.operator_ = text_or_default(m, key_row("contest_operator"));
    c.assisted = flag_or_default(m, key_row("contest_assisted"));
    c.power = text_or_default(m, key_row("contest_power"));
    c.location = text_or_default(m, key_row("contest_location"));
    c.club = text_or_default(m, key_row("contest_club"));
    c.op_name = text_or_default(m, key_row("contest_op_name"));
    c.address = text_or_default(m, key_row("contest_address"));
    c.city = text_or_default(m, key_row("contest_city"));
    c.email = text_or_default(m, key_row("contest_email"));
    c.operators = text_or_default(m, key_row("contest_operators"));
    c.soapbox = text_or_default(m, key_row("contest_soapbox"));
    return c;
}

// Leaves out the `contest` key, which says whether a contest is running; its text comes from
// write_running_contest.
void append_contest_config(const contest::Config& c, Pairs& out) {
    put(out, "contest_kind", std::string(c.kind.key()));
    put_uint(out, "contest_serial", c.serial);
    // Fractions of a second do not survive a write and read: 1700.6 is written as "1701".
    put(out, "contest_start", write_whole_seconds(c.start));
    put(out, "contest_state", c.state);
    put(out, "contest_fd_class", c.fd_class);
    put(out, "contest_section", c.section);
    put(out, "contest_auto_log", write_flag(c.auto_log));
    put(out, "contest_name", c.name);
    put(out, "contest_operator", c.operator_);
    put(out, "contest_assisted", write_flag(c.assisted));
    put(out, "contest_power", c.power);
    put(out, "contest_location", c.location);
    put(out, "contest_club", c.club);
    put(out, "contest_op_name", c.op_name);
    put(out, "contest_address", c.address);
    put(out, "contest_city", c.city);
    put(out, "contest_email", c.email);
    put(out, "contest_operators", c.operators);
    put(out, "contest_soapbox", c.soapbox);
}

// The default is not consulted, because having no valid word is itself the answer: no contest is
// running.
std::optional<contest::Contest> read_running_contest(const Map& m) {
    auto w = read_word(m, key_row("contest"));
    return w ? contest::Contest::from_key(*w) : std::nullopt;
}

std::string write_running_contest(std::optional<contest::Contest> contest) {
    // Empty text is not among the contest words, so it reads back as no contest.
    return contest ? std::string(contest->key()) : std::string();
}

bool read_udp_enabled(const Map& m) {
    // read_unsigned is used on purpose without the default: the row's fallback is "2", which would
    // make a file with no version pass as current. As it stands, a missing version or "1" gives
    // true even when udp_enabled is "false".
    auto version = read_unsigned(m, key_row("settings_ver"));
    if (!version || *version < 2) return true;
    return flag_or_default(m, key_row("udp_enabled"));
}

udp::UdpConfig read_udp(const Map& m) {
    udp::UdpConfig c;
    c.enabled = read_udp_enabled(m);
    c.host = text_or_default(m, key_row("udp_host"));
    c.port = narrow<std::uint16_t>(unsigned_or_default(m, key_row("udp_port")));
    c.accept = flag_or_default(m, key_row("udp_accept"));
    c.jtalert = flag_or_default(m, key_row("udp_jtalert"));
    return c;
}

void append_udp(const udp::UdpConfig& c, Pairs& out) {
    // The version has to go out together with udp_enabled; without it, the next read would ignore
    // a stored "false" and turn the link on.
    put(out, "settings_ver", std::string(key_row("settings_ver").fallback));
    put(out, "udp_enabled", write_flag(c.enabled));
    put(out, "udp_host", c.host);
    put_uint(out, "udp_port", c.port);
    put(out, "udp_accept", write_flag(c.accept));
    put(out, "udp_jtalert", write_flag(c.jtalert));
}

cloudlog::CloudlogConfig read_cloudlog(const Map& m) {
    cloudlog::CloudlogConfig c;
    c.enabled = flag_or_default(m, key_row("cloudlog_enabled"));
    c.url = text_or_default(m, key_row("cloudlog_url"));
    // Expects plain text: read_file has already opened the sealed value, or emptied it if that
    // failed.
    c.key = text_or_default(m, key_row("cloudlog_key"));
    c.station_id = text_or_default(m, key_row("cloudlog_station"));
    c.station_call = text_or_default(m, key_row("cloudlog_station_call"));
    c.auto_upload = flag_or_default(m, key_row("cloudlog_auto"));
    return c;
}

void append_cloudlog(const cloudlog::CloudlogConfig& c, Pairs& out) {
    put(out, "cloudlog_enabled", write_flag(c.enabled));
    put(out, "cloudlog_url", c.url);
    // Appended as plain text; sealing happens later, when format builds the file's text.
    put(out, "cloudlog_key", c.key);
    put(out, "cloudlog_station", c.station_id);
    put(out, "cloudlog_station_call", c.station_call);
    put(out, "cloudlog_auto", write_flag(c.auto_upload));
}

// With both keys missing the answer is true, since udp_jtalert also defaults to on.
bool jtalert_path_applies(const Map& m) { return read_udp_enabled(m) && flag_or_default(m, key_row("udp_jtalert")); }

}  // namespace kyb_wom::settings
