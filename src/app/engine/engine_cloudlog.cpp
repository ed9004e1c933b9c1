// The online logbook seen from the engine: uploads of log entries, the worked-before look-ups the decode
// lists ask for, and what each answer does to the application state.

#include <fmt/format.h>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr std::uint64_t MAX_LOOKUPS = 3;
constexpr double LOOKUP_PAUSE = 120.0;
constexpr const char* LOOKUPS_WORK = "Cloudlog risponde alle ricerche \"già collegato\"";
constexpr const char* PROFILE_MISMATCH =
    "Cloudlog: ID del profilo stazione o nominativo non corrispondono. Impostazioni > Cloudlog: premi \"Carica "
    "profili\" e scegli il profilo giusto.";

bool settings_missing(const cloudlog::CloudlogConfig& c) {
    return util::trim(c.url).empty() || util::trim(c.key).empty();
}

// The record names the station profile's call as station and the own call as operator.
std::string with_operator(std::string record, const std::string& typed_call, const std::string& station_call) {
    const std::string own = util::trim(typed_call);
    const std::string sc = util::trim(station_call);
    if (sc.empty() || sc == own) return record;
    const std::string from = fmt::format("<STATION_CALLSIGN:{}>{} ", typed_call.size(), typed_call);
    const std::string to = fmt::format("<STATION_CALLSIGN:{}>{} <OPERATOR:{}>{} ", sc.size(), sc, own.size(), own);
    for (std::size_t at = record.find(from); at != std::string::npos; at = record.find(from, at + to.size()))
        record.replace(at, from.size(), to);
    return record;
}

const cloudlog::StationProfile* chosen_profile(const std::vector<cloudlog::StationProfile>& list,
                                               const std::string& current_id) {
    for (const auto& p : list)
        if (p.id == current_id) return &p;
    for (const auto& p : list)
        if (p.active) return &p;
    return list.size() == 1 ? &list.front() : nullptr;
}

// An entry already on its way is not sent a second time before its answer.
void upload_entry(KybApp& app, std::size_t index) {
    const LogEntry& e = app.log[index];
    if (!app.uploads_in_flight.insert(e.id).second) return;
    cloudlog::upload(app.cloudlog_config,
                     with_operator(app.adif_record(e), app.my_call, app.cloudlog_config.station_call), e.id,
                     app.cloud_tx);
}

}  // namespace

void KybApp::lookups_and_watch(double now) {
    start_lookups(now);
    watch_import(now);
}

void KybApp::start_lookups(double now) {
    while (lookups_in_flight < MAX_LOOKUPS && now >= lookup_next_at && !lookup_queue.empty()) {
        CallBand next = std::move(lookup_queue.front());
        lookup_queue.pop_front();
        ++lookups_in_flight;
        cloudlog::lookup(cloudlog_config, b4_slug, std::move(next.first), std::move(next.second),
                         std::string(mode_info(mode).name), lookup_method, cloud_tx);
    }
}

void KybApp::cloud_events() {
    while (auto event = cloud_rx.try_recv()) apply_cloud_event(std::move(*event));
}

void KybApp::apply_cloud_event(cloudlog::CloudEvent e) {
    if (e.lookup) {
        cloudlog::LookupAnswer& a = *e.lookup;
        if (lookups_in_flight > 0) --lookups_in_flight;
        lookup_pending.erase(CallBand{a.call, a.band});
        if (a.result == cloudlog::NO_ANSWER) {
            lookup_status = {false, a.error.value_or("")};
            lookup_next_at = now_utc() + LOOKUP_PAUSE;
            for (const CallBand& k : lookup_queue) lookup_pending.erase(k);
            lookup_queue.clear();
        } else {
            lookup_results[CallBand{a.call, a.band}] = a.result;
            lookup_method = a.method;
            lookup_status = {true, LOOKUPS_WORK};
        }
        return;
    }
    if (e.qso) {
        uploads_in_flight.erase(*e.qso);
        // Only the answered entry goes to the log writer: a whole copy per answer would cost a long log dearly
        // when a batch of uploads answers.
        if (auto i = log_index_of(*e.qso)) {
            log[*i].uploaded = e.ok;
            save_log_changed(*i);
        }
        if (e.ok) {
            toast(e.text, GREEN());
        } else if (util::ascii_lower(e.text).find("callsign does not match") != std::string::npos) {
            toast(PROFILE_MISMATCH, RED());
        } else {
            toast(fmt::format("Cloudlog: {}", e.text), RED());
        }
        return;
    }
    if (e.profiles) {
        if (const auto* p = chosen_profile(*e.profiles, cloudlog_config.station_id)) {
            cloudlog_config.station_id = p->id;
            cloudlog_config.station_call = p->call;
        }
        cloud_profiles = std::move(*e.profiles);
    } else if (e.ok && e.text.starts_with("Chiave valida") && cloud_profiles.empty()) {
        cloudlog::load_profiles(cloudlog_config, cloud_tx);
    }
    cloud_status = {e.ok, std::move(e.text)};
}

void KybApp::cloudlog_send(std::uint64_t entry_id) {
    if (settings_missing(cloudlog_config)) {
        toast(cloudlog::MISSING_SETTINGS, AMBER());
        return;
    }
    if (const auto i = log_index_of(entry_id)) upload_entry(*this, *i);
}

void KybApp::cloudlog_send_pending() {
    if (settings_missing(cloudlog_config)) {
        toast(cloudlog::MISSING_SETTINGS, AMBER());
        return;
    }
    // By position: looking each entry up by its id again would cost the square of a long log.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].uploaded != true) upload_entry(*this, i);
}

std::size_t KybApp::cloudlog_unsent() const {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [](const LogEntry& e) { return e.uploaded != true; }));
}

}  // namespace kyb_wom::app
