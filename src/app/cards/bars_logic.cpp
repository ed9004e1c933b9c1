/*
 * Turns application state into the Italian texts, colours and layout choices of the header, status
 * bar and source selector. The functions draw nothing and keep nothing between calls, so the
 * caller asks again whenever the state changes. For layout the caller measures the widths first;
 * header_fit and summary_fit then only decide which details to give up. Colours are fetched from
 * the palette on each call.
 */
#include "app/cards/bars_logic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/bands.hpp"
#include "app/format.hpp"
#include "audio/audio.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
// The empty end of the meter. Its negation is also the meter's span, so a full bar means 0 dBFS.
constexpr float METER_FLOOR_DB = -60.0f;
}  // namespace

std::string title_line(std::string_view instance_name) {
    if (instance_name.empty()) return fmt::format("stazione digitale  ·  v{}", VERSION);
    return fmt::format("istanza {}  ·  v{}", instance_name, VERSION);
}

std::string band_badge(std::uint64_t band, bool worker, std::string_view rig_mode) {
    // The reported mode counts only while a worker runs; without a worker, or with an empty
    // report, the badge says USB.
    const std::string_view mode = worker && !rig_mode.empty() ? rig_mode : std::string_view("USB");
    return fmt::format("{}  ·  {}", band_label(band), mode);
}

std::string station_text(std::string_view call, std::string_view grid) { return fmt::format("{}  ·  {}", call, grid); }

std::string clock_line(double now, std::string_view badge) {
    const auto words = util::split_ws(italian_date(now));
    // Keeps the first two words of the date. A date with fewer words gives an empty day, and the
    // separators around it stay.
    const std::string day = words.size() >= 2 ? fmt::format("{} {}", words[0], words[1]) : std::string();
    return fmt::format("UTC · {} · {}", day, badge);
}

std::string radio_label(const cat::CatConfig& config, const cat::CatStatus& status) {
    // The Hamlib back end shows the configured model even when the status carries a label of its
    // own.
    if (config.cat_backend == cat::Backend::Hamlib) return config.cat_model_name;
    if (!status.rig_label.empty()) return status.rig_label;
    return std::string(config.cat_backend.name());
}

Shown radio_pill(bool worker, const cat::CatConfig& config, const cat::CatStatus& status, std::size_t label_chars) {
    if (!worker) return {"Radio", MUTED()};
    // The order of the tests is the priority: a connected radio shows green even if an error is
    // also set, and amber is left for a worker with neither.
    if (status.connected) {
        return {fmt::format("Radio: {}{}", short_text(radio_label(config, status), label_chars),
                            status.transmitting ? "  ·  PTT" : ""),
                GREEN()};
    }
    if (status.error) return {"Radio: errore", RED()};
    return {"Radio…", AMBER()};
}

Shown clock_badge_unchecked(float manual_shift) {
    // 0.05 is where one decimal stops rounding to zero: a shift of 0.04 would read as +0.0 s, so
    // it counts as none.
    if (std::fabs(manual_shift) >= 0.05f) return {fmt::format("spostato {:+.1f} s", manual_shift), AMBER()};
    return {"controllo orario…", MUTED()};
}

HeaderFit header_fit(float available, const HeaderWidths& w) {
    HeaderFit fit;
    float need = w.fixed;
    // Each call lowers `need` for good, so savings add up and each step must be tested once, in
    // order. With fixed 1000, available 900, band_saving 60 and title_saving 50, need goes 1000,
    // 940, 890 and the search ends at the title step.
    const auto fits = [&](float saving) {
        need -= saving;
        return need <= available;
    };
    if (fits(0.0f)) return fit;
    // Each detail is changed before its test, so the returned fit includes the step that made the
    // header fit.
    fit.band_padding = 4.0f;
    if (fits(w.band_saving)) return fit;
    fit.title = false;
    if (fits(w.title_saving)) return fit;
    fit.station_grid = false;
    if (fits(w.station_saving)) return fit;
    fit.wide_gaps = false;
    if (fits(w.gaps_saving)) return fit;
    fit.mhz = false;
    if (fits(w.mhz_saving)) return fit;
    fit.clock_fitted = true;
    if (fits(w.clock_saving)) return fit;
    fit.bands_fitted = true;
    if (fits(w.bands_saving)) return fit;
    fit.pill_chars = PILL_SHORT_CHARS;
    if (fits(w.pill_saving)) return fit;
    // Last, the call loses characters, one "…" taking the place of those cut.
    if (w.call_char_width <= 0.0f || w.call_chars <= 1) {
        fit.fits = false;
        return fit;
    }
    // The extra one pays for the width of the ellipsis. With 25 points too many and 10 per
    // character, ceil(2.5) + 1 = 4 characters go and one ellipsis comes, saving 30 points.
    const auto cut = static_cast<std::size_t>(std::ceil((need - available) / w.call_char_width)) + 1;
    // At least one character is kept. When the cut would take the whole call, that single
    // character is returned with fits false.
    fit.call_chars = cut < w.call_chars ? w.call_chars - cut : 1;
    fit.fits = cut < w.call_chars;
    return fit;
}

Shown source_state(std::uint8_t rx_source, const std::string* capture_label, bool has_decoder, double decode_secs) {
    switch (rx_source) {
        case 0:
            return {"Banda simulata · decodifiche FINTE di prova", VIOLET()};
        case 1: {
            if (capture_label == nullptr) return {"Scheda audio", GREEN()};
            // A decode time of zero or less is not shown as a duration; the text then only says
            // that real decoding is in use.
            std::string decoder = !has_decoder        ? std::string("decodifica non disponibile")
                                  : decode_secs > 0.0 ? fmt::format("decodifica {:.1f} s", decode_secs)
                                                      : std::string("decodifica reale");
            return {fmt::format("RX: {}  ·  {}", short_text(*capture_label, 20), decoder), GREEN()};
        }
        default:
            return {"Nessuna scheda audio RX: sceglila sopra il waterfall", RED()};
    }
}

Shown lost_stream(std::string_view side, const std::string& label) {
    return {fmt::format("{}: {}  ·  flusso interrotto, riprovo", side, short_text(label, 20)), RED()};
}

Meter level_meter(float level_dbfs) {
    // Maps -60..0 dBFS to 0..1: -24 gives 0.6. The colour limits 0.75 and 0.9 therefore lie at -15
    // and -6 dBFS.
    float f = (level_dbfs - METER_FLOOR_DB) / -METER_FLOOR_DB;
    // NaN needs its own test because clamp would pass it through; minus infinity clamps to an
    // empty bar.
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    const Color c = f > 0.9f ? RED() : f > 0.75f ? AMBER() : GREEN();
    return {f, c};
}

std::string db_text(float db) {
    std::string text = fmt::format("{:.0f} dB", db);
    // A level just below zero rounds to a zero that keeps its sign.
    if (text == "-0 dB") text.erase(0, 1);
    return text;
}

std::string gain_tooltip(float gain_db) {
    return fmt::format("Guadagno RX: {:+.1f} dB  (porta il livello verso -30 dB, mai nel rosso)", gain_db);
}

std::string tx_level_tooltip(float level_db) {
    return fmt::format("Livello audio verso la radio: {:.1f} dB", level_db);
}

std::string log_summary(const std::vector<LogEntry>& log) {
    const std::string last = log.empty()
                                 ? std::string("nessun QSO")
                                 : fmt::format("ultimo: {} ({})", util::to_upper(log.back().call), log.back().band);
    return fmt::format("QSO registrati: {}  ·  {}", log.size(), last);
}

std::string log_summary_brief(const std::vector<LogEntry>& log) { return fmt::format("QSO: {}", log.size()); }

SummaryFit summary_fit(float free, float full_width, float brief_width) {
    // The longest form is tried first, and a width exactly equal to the free room still fits.
    if (full_width <= free) return SummaryFit::Full;
    if (brief_width <= free) return SummaryFit::Brief;
    return SummaryFit::None;
}

Shown psk_item(bool error, std::uint64_t sent) {
    if (error) return {"PSK Reporter: errore", RED()};
    return {fmt::format("PSK Reporter: {} spot", sent), GREEN()};
}

std::string psk_tooltip(std::uint64_t waiting) { return fmt::format("{} in attesa del prossimo invio", waiting); }

std::string source_face(std::uint8_t rx_source, const std::optional<std::string>& audio_device) {
    if (rx_source == 0) return "Banda simulata (prova)";
    if (rx_source == 1) {
        if (!audio_device) return "Scheda audio predefinita";
        return short_text(audio::device_label(*audio_device), 26);
    }
    return "Scegli la scheda audio";
}

std::string source_combo_id(float width) { return fmt::format("source{}", util::sat_cast<std::int32_t>(width)); }

}  // namespace kyb_wom::app
