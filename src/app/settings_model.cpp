// The settings model: settings.ini applied to the application state at start, and the state written back as
// the 96 key/value pairs of the file.

#include <fmt/format.h>

#include "app/kyb_app.hpp"
#include "audio/audio.hpp"
#include "decoder/decoder.hpp"
#include "platform/datadir.hpp"
#include "settings/settings.hpp"

namespace kyb_wom::app {

namespace {

using settings::key_row;

constexpr std::uint8_t SOURCE_SOUNDCARD = 1;

// Sets `field` from the key by its row's rule; a missing or invalid value leaves it as it is, except for flags,
// whose missing value is the row's default.
template <typename T>
void read_into(const settings::Map& m, const settings::KeySpec& key, T& field) {
    using settings::Rule;
    // Just the branch that fits T is compiled. bool has to be tested ahead of the final branch,
    // because it is an integer type too and would otherwise be read as a number instead of a flag.
    if constexpr (std::is_same_v<T, std::string>) {
        if (auto v = settings::read_text(m, key)) field = std::move(*v);
    } else if constexpr (std::is_same_v<T, bool>) {
        field = settings::flag_or_default(m, key);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (auto v = settings::read_number(m, key)) field = static_cast<T>(*v);
    } else {
        // The row's rule picks the signed or unsigned reader, not the type of the field. The casts
        // check nothing themselves, so a row's accepted values have to fit the field it is read
        // into.
        if (key.rule == Rule::Signed) {
            if (auto v = settings::read_signed(m, key)) field = static_cast<T>(*v);
        } else if (auto v = settings::read_unsigned(m, key)) {
            field = static_cast<T>(*v);
        }
    }
}

// Index of the word among the row's words.
std::optional<std::uint8_t> word_index(const settings::Map& m, const settings::KeySpec& key) {
    // The position in the row's list is what the state stores, so reordering the words of a row
    // changes the meaning of the stored index. The result is one byte, which limits a row to 256
    // words.
    auto w = settings::read_word(m, key);
    if (!w) return std::nullopt;
    for (std::size_t i = 0; i < key.words.size(); ++i)
        if (key.words[i] == *w) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::optional<std::string> device_name(const settings::Map& m, const settings::KeySpec& key) {
    return settings::read_text(m, key);  // a non-empty name; empty or missing is the system default
}

}  // namespace

// Turns the result of start_clean into a message for the user. The result has two layers: an error
// means the file could not be put aside, an empty optional means there is nothing to report and
// gives an empty string, and a path names where the old file went.
std::string KybApp::settings_start_notice() {
    auto aside = settings::start_clean();
    if (!aside)
        return fmt::format(
            "Impostazioni non leggibili: si parte da quelle predefinite e il file non si può mettere "
            "da parte ({})",
            aside.error());
    if (!*aside) return {};
    return fmt::format("Impostazioni non leggibili: si parte da quelle predefinite; il vecchio file è in {}",
                       platform::path_text(**aside));
}

// Applies the file in an order that matters: plain values first, then the calls that act on them.
// Most keys go through read_into, so a missing one leaves the value the field already had, while
// the *_or_default calls put the row's default in its place.
void KybApp::load_settings() {
    const settings::Map m = settings::load();

    // Station and band.
    read_into(m, key_row("my_call"), my_call);
    read_into(m, key_row("my_grid"), my_grid);
    read_into(m, key_row("band"), band);
    // Index 0 is skipped along with a missing word: the mode stays as it was and the simulator is
    // not reset. Any other index changes both together, so that they agree.
    if (auto w = word_index(m, key_row("mode")); w && *w != 0) {
        mode = *w;
        sim.reset(mode);
    }
    read_into(m, key_row("rx_freq"), rx_freq);
    read_into(m, key_row("tx_freq"), tx_freq);

    if (auto p = word_index(m, key_row("palette"))) {
        palette = *p;
        // The index is cast straight to the palette enum, so the row's words must stand in the
        // order of its values. The lookup table is rebuilt here because it is derived from the
        // palette.
        palette_lut = dsp::Palette(static_cast<dsp::Palette::Value>(*p)).lut();
    }

    // Read before the snapshot below, so that these keys enter it with their loaded values. The
    // connection itself waits until the end of the function.
    cat_config = settings::read_cat(m);

    // What the autosave compares with: the keys applied so far, and the defaults of the later ones.
    saved_settings = settings::render(settings_values());

    in_devices = audio::input_devices();

    read_into(m, key_row("jt9_path"), jt9_path);
    auto jt9 = decoder::find_jt9(jt9_path);
    // Holds the path as text when the lookup succeeds and is empty otherwise; jt9_path keeps the
    // configured text either way.
    jt9_found = jt9 ? std::optional<std::string>(platform::path_text(*jt9)) : std::nullopt;

    // The sound card opens on every start; a device that cannot open now keeps its name for the next start.
    auto capture_device = device_name(m, key_row("audio_device"));
    set_source(SOURCE_SOUNDCARD, capture_device);
    // The source still differs from the sound card when the opening did not succeed.
    // settings_values writes audio_device_kept ahead of audio_device, which is how the name
    // survives a save.
    if (audio_source != SOURCE_SOUNDCARD) {
        audio_device = capture_device;
        audio_device_kept = capture_device;
    }

    out_devices = audio::output_devices();
    tx_device = device_name(m, key_row("tx_device"));

    read_into(m, key_row("tx_level_db"), tx_level_db);
    read_into(m, key_row("rx_gain_db"), rx_gain_db);
    read_into(m, key_row("tx_power_w"), tx_power_w);

    read_into(m, key_row("decode_depth"), decode_depth);
    read_into(m, key_row("prompt_log"), prompt_log);
    read_into(m, key_row("vban_port"), vban_port);
    vban_stream = settings::text_or_default(m, key_row("vban_stream"));
    adif_last_export = settings::number_or_default(m, key_row("adif_last_export"));
    read_into(m, key_row("psk_enabled"), psk_enabled);
    psk_antenna = settings::text_or_default(m, key_row("psk_antenna"));
    // Unlike the mode above, a missing or unknown word sets index 0 here instead of leaving the
    // field alone.
    fh_mode = word_index(m, key_row("fh_mode")).value_or(0);
    read_into(m, key_row("fox_streams"), fox_streams);
    read_into(m, key_row("double_reply"), double_reply);
    read_into(m, key_row("fwd_enabled"), fwd_enabled);
    read_into(m, key_row("fwd_skip_jtalert"), fwd_skip_jtalert);
    read_into(m, key_row("clock_auto"), clock_auto);
    // The saved look replaces the one KYB_THEME chose; a file without it gives the dark look.
    theme = settings::read_word(m, key_row("theme")) == "light";
    read_into(m, key_row("skip_tx1"), skip_tx1);

    contest_config = settings::read_contest_config(m);
    auto running = settings::read_running_contest(m);
    // The running contest is held twice, as a byte in the application state and as the typed value
    // in the simulator; both are set from the same reading.
    contest = contest::to_byte(running);
    sim.contest = running;

    tx_watchdog_min = static_cast<std::uint32_t>(settings::unsigned_or_default(m, key_row("tx_watchdog_min")));
    read_into(m, key_row("remote_enabled"), remote_enabled);
    remote_port = static_cast<std::uint16_t>(settings::unsigned_or_default(m, key_row("remote_port")));
    remote_pin = settings::text_or_default(m, key_row("remote_pin"));
    // Called whether or not remote access is enabled, and only after the flag, port and PIN are
    // all loaded, since it takes no arguments and has just the state to work from.
    remote_apply();

    b4_adif_path = settings::text_or_default(m, key_row("b4_adif_path"));
    read_into(m, key_row("b4_cloudlog"), b4_cloudlog);
    b4_slug = settings::text_or_default(m, key_row("b4_slug"));
    read_into(m, key_row("b4_hide"), b4_hide);
    read_into(m, key_row("fwd_host"), fwd_host);
    read_into(m, key_row("fwd_port"), fwd_port);

    udp_config = settings::read_udp(m);
    cloudlog_config = settings::read_cloudlog(m);

    // These two start last and only when their own flag is set, once the configuration they belong
    // to has been read.
    if (udp_config.enabled) udp_apply();
    if (cat_config.cat_enabled) cat_connect();
}

// The reverse of load_settings: it renders the current state as key and text pairs without
// changing it. load_settings also uses it for the snapshot in saved_settings, so a field written
// here but loaded after that snapshot appears there with its earlier value.
std::vector<std::pair<std::string, std::string>> KybApp::settings_values() const {
    using settings::write_flag;
    using settings::write_int;
    settings::Pairs out;
    out.reserve(settings::KEYS.size());
    auto put = [&](std::string_view key, std::string value) { out.emplace_back(std::string(key), std::move(value)); };
    auto put_uint = [&](std::string_view key, std::uint64_t value) { put(key, std::to_string(value)); };
    // The reverse of word_index. An index beyond the row's list gives the row's fallback word
    // instead of reading past the end.
    auto word = [](const settings::KeySpec& key, std::size_t index) {
        return std::string(index < key.words.size() ? key.words[index] : key.fallback);
    };

    put("my_call", my_call);
    put("my_grid", my_grid);
    put_uint("band", band);
    put("mode", word(key_row("mode"), mode));
    put("rx_freq", settings::write_whole_hz(rx_freq));
    put("tx_freq", settings::write_whole_hz(tx_freq));
    put("palette", word(key_row("palette"), palette));
    // Records the source in use at the time of writing; load_settings does not read this key and
    // asks for the sound card regardless.
    put("audio_source", audio_source == SOURCE_SOUNDCARD ? "soundcard" : "sim");
    // A kept name wins over the current device. If "USB" could not be opened at start, "USB" is
    // written again even though it is not in use. No name at all becomes an empty value, which
    // device_name reads as the system default.
    put("audio_device", (audio_device_kept ? audio_device_kept : audio_device).value_or(""));
    put("tx_device", tx_device.value_or(""));
    put("tx_level_db", settings::write_one_decimal(tx_level_db));
    put("rx_gain_db", settings::write_one_decimal(rx_gain_db));
    put("tx_power_w", write_int(tx_power_w));
    put("prompt_log", write_flag(prompt_log));
    put("adif_last_export", settings::write_whole_seconds(adif_last_export));
    put_uint("vban_port", vban_port);
    put("vban_stream", vban_stream);
    put("psk_enabled", write_flag(psk_enabled));
    put("psk_antenna", psk_antenna);
    put("fh_mode", word(key_row("fh_mode"), fh_mode));
    put_uint("fox_streams", fox_streams);
    put("double_reply", write_flag(double_reply));
    put("fwd_enabled", write_flag(fwd_enabled));
    put("fwd_skip_jtalert", write_flag(fwd_skip_jtalert));
    put("clock_auto", write_flag(clock_auto));
    put("theme", theme ? "light" : "dark");
    put("skip_tx1", write_flag(skip_tx1));
    put("contest", settings::write_running_contest(contest::from_byte(contest)));
    // This helper and the three at the end append their own keys to the same list, so each group's
    // names and formats stay with its configuration type.
    settings::append_contest_config(contest_config, out);
    put_uint("tx_watchdog_min", tx_watchdog_min);
    put("remote_enabled", write_flag(remote_enabled));
    put_uint("remote_port", remote_port);
    put("remote_pin", remote_pin);
    put("b4_adif_path", b4_adif_path);
    put("b4_cloudlog", write_flag(b4_cloudlog));
    put("b4_slug", b4_slug);
    put("b4_hide", write_flag(b4_hide));
    put("fwd_host", fwd_host);
    put_uint("fwd_port", fwd_port);
    put("jt9_path", jt9_path);
    put_uint("decode_depth", decode_depth);
    settings::append_udp(udp_config, out);
    settings::append_cloudlog(cloudlog_config, out);
    settings::append_cat(cat_config, out);
    return out;
}

}  // namespace kyb_wom::app
