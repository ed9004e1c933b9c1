/*
 * Turns the Cloudlog profile list, the PSK Reporter counters and the own call into the texts the
 * tabs display. The functions keep no state and change nothing, so they can be called on each
 * frame. Those returning an optional use none to say that no line should be drawn.
 */
#include "app/windows/online_tabs_logic.hpp"

#include <fmt/format.h>

#include "app/format.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

// Falls back in steps: the full profile if the id is in the list, else the id with the remembered
// call, else the bare id. So a stored choice still reads well before any list was fetched.
std::string profile_face(const std::vector<cloudlog::StationProfile>& profiles, const std::string& station_id,
                         const std::string& station_call) {
    for (const auto& p : profiles)
        if (p.id == station_id) return fmt::format("{} · {} ({})", p.id, p.name, p.call);
    if (!station_call.empty()) return fmt::format("{} · {}", station_id, station_call);
    return fmt::format("ID {}", station_id);
}

std::string profile_entry(const cloudlog::StationProfile& p) {
    return fmt::format("{} · {}  ({}{})", p.id, p.name, p.call, p.active ? ", attivo" : "");
}

std::optional<std::string> unknown_profile_line(const std::vector<cloudlog::StationProfile>& profiles,
                                                const std::string& station_id) {
    // An empty list proves nothing about the id, so it raises no warning.
    if (profiles.empty()) return std::nullopt;
    for (const auto& p : profiles)
        if (p.id == station_id) return std::nullopt;
    return fmt::format("L'ID profilo {} non esiste in questo Cloudlog: scegline uno dall'elenco.", station_id);
}

// Only my_call is normalised, so station_call has to arrive trimmed and in upper case: " iz1abc "
// matches "IZ1ABC".
std::optional<std::string> call_warning(const std::string& station_call, const std::string& my_call) {
    const std::string own = util::to_upper(util::trim(my_call));
    if (station_call.empty() || station_call == own) return std::nullopt;
    return fmt::format("Il profilo è di {}, il tuo nominativo qui è {}: i QSO verranno inviati come {}.", station_call,
                       own, station_call);
}

std::string psk_counters(const pskreporter::Status& status) {
    const std::string last =
        status.last_send ? fmt::format(" · ultimo invio {} UTC", fmt_time(*status.last_send, "%H:%M")) : "";
    return fmt::format("{} spot inviati · {} in attesa{}", status.sent, status.pending, last);
}

std::string psk_map_url(std::string_view my_call) {
    return fmt::format("https://pskreporter.info/pskmap.html?preset&callsign={}&txrx=rx&timerange=3600",
                       util::to_upper(util::trim(my_call)));
}

}  // namespace kyb_wom::app
