// The worked-before index: calls and countries worked per band, from the station log and the import file,
// and the worked status of a call on the current band.

#include <algorithm>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
// Ranks of a worked answer: unknown, not worked, other band, this band.
enum Rank : std::uint8_t { UNKNOWN = 0, NOT_WORKED = 1, OTHER_BAND = 2, THIS_BAND = 3 };
constexpr std::uint8_t STATUS_PENDING = 255;
}  // namespace

namespace {

std::string upper_call(std::string_view call) {
    for (char c : call)
        if (static_cast<unsigned char>(c) >= 0x80) return util::to_upper(call);
    return util::ascii_upper(call);
}

}  // namespace

void KybApp::rebuild_worked() {
    BandSets calls;
    calls.reserve(b4_worked.size() + log.size() / 2);
    for (const auto& [call, bands] : b4_worked) calls[upper_call(call)].insert(bands.begin(), bands.end());
    // A long log has few band texts: each is turned into its key once.
    std::vector<std::pair<std::string_view, std::string>> keys;
    for (const LogEntry& e : log) {
        auto known = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == e.band; });
        if (known == keys.end()) known = keys.insert(keys.end(), {e.band, band_key(e.band)});
        calls[upper_call(e.call)].insert(known->second);
    }
    BandSets countries;
    for (const auto& [call, bands] : calls) {
        const std::string country = util::country_of(call);
        if (country != util::UNKNOWN_COUNTRY) countries[country].insert(bands.begin(), bands.end());
    }
    worked_countries = std::move(countries);
    worked_calls = std::move(calls);
    number_log();
    contest_refresh();
}

void KybApp::worked_add(const LogEntry& e) {
    // The same as a rebuild after appending e: a call's country never changes, so the country already holds
    // the call's other bands.
    const std::string call = upper_call(e.call);
    const std::string key = band_key(e.band);
    worked_calls[call].insert(key);
    const std::string country = util::country_of(call);
    if (country != util::UNKNOWN_COUNTRY) worked_countries[country].insert(key);
    number_log();
    contest_refresh();
}

std::uint8_t KybApp::worked_status(std::string_view call) const {
    const std::string c = util::to_upper(util::trim(call));
    const std::string band_text = band_label(band);
    if (contest::from_byte(contest)) {
        auto it = contest_state.bands.find(c);
        if (it == contest_state.bands.end()) return 0;
        return it->second.contains(contest::band_number(band_text)) ? 2 : 1;
    }
    const std::string key = band_key(band_text);
    std::uint8_t local = UNKNOWN;
    if (auto it = worked_calls.find(c); it != worked_calls.end() && !it->second.empty())
        local = it->second.contains(key) ? THIS_BAND : OTHER_BAND;
    std::uint8_t online = UNKNOWN;
    if (auto it = lookup_results.find(CallBand{c, key}); it != lookup_results.end())
        online = it->second == 2 ? THIS_BAND : it->second == 1 ? OTHER_BAND : NOT_WORKED;
    const std::uint8_t chosen = online > local ? online : local;
    if (chosen != UNKNOWN) return chosen - 1;
    const auto& cfg = cloudlog_config;
    const bool may_answer = cfg.enabled && b4_cloudlog && !util::trim(cfg.url).empty() && !util::trim(cfg.key).empty();
    return may_answer ? STATUS_PENDING : 0;
}

}  // namespace kyb_wom::app
