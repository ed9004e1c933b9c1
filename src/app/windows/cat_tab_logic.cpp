/*
 * Works out what the Radio (CAT) tab shows from the radio's status, the model list and the serial
 * ports. The functions are independent and keep no state, but filter_models returns pointers into
 * the caller's vector, which must outlive them unchanged.
 */
#include "app/windows/cat_tab_logic.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/format.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

// The order is the priority: a radio stuck in transmission is reported even when the connection is
// gone, and a refused PTT hides the normal connected line. A refusal without a connection gives
// way to the status message.
Shown cat_status_row(bool handle, const cat::CatStatus& status, std::string_view ptt_refusal) {
    if (!handle) return {"Non collegata", MUTED()};
    if (status.keyed_unwanted) return {KEYED_UNWANTED, RED()};
    if (status.connected && !ptt_refusal.empty()) return {std::string(ptt_refusal), RED()};
    if (status.connected) {
        const std::string freq =
            status.dial_hz ? fmt::format("{} MHz", fmt_mhz(static_cast<double>(*status.dial_hz) / 1e6)) : "";
        return {fmt::format("Collegata  ·  {}  ·  {}", freq, status.rig_mode), GREEN()};
    }
    return {status.message, status.error ? RED() : AMBER()};
}

std::vector<const cat::RigModel*> filter_models(const std::vector<cat::RigModel>& models, std::string_view search) {
    const std::string needle = util::to_lower(search);
    std::vector<const cat::RigModel*> out;
    for (const cat::RigModel& m : models) {
        if (out.size() >= MODEL_ROWS) break;
        // Names match on any part regardless of case, ids only as a whole: "12" does not find id
        // 120 by its number. An empty search keeps the first MODEL_ROWS models.
        if (needle.empty() || util::to_lower(m.name).find(needle) != std::string::npos ||
            std::to_string(m.id) == needle)
            out.push_back(&m);
    }
    return out;
}

std::string model_row(const cat::RigModel& model) { return fmt::format("{:>6}   {}", model.id, model.name); }

std::vector<std::string> port_choices(const std::vector<std::string>& listed, const std::string& stored) {
    std::vector<std::string> out;
#ifdef _WIN32
    // On Windows the listed ports are ignored for a fixed COM1 to COM32; a stored COM40 is
    // appended below, so the setting stays selectable.
    for (int i = 1; i <= 32; ++i) out.push_back(fmt::format("COM{}", i));
    (void)listed;
#else
    out = listed;
#endif
    if (!stored.empty() && std::find(out.begin(), out.end(), stored) == out.end()) out.push_back(stored);
    return out;
}

}  // namespace kyb_wom::app
