#pragma once
// Plain records of the application state: list rows, queue entries, window states.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/log_entry.hpp"
#include "app/ui/palette.hpp"
#include "sim/decode.hpp"

namespace kyb_wom::app {

// One row of the band-activity list: a decode, or a separator line of text.
struct ActRow {
    std::variant<sim::Decode, std::string> row;

    const sim::Decode* decode() const { return std::get_if<sim::Decode>(&row); }
    const std::string* separator() const { return std::get_if<std::string>(&row); }
    bool operator==(const ActRow&) const = default;
};

// A call-sign label on the waterfall: the sender's call (empty when the message has none), drawn at the
// decode's audio frequency until its transmission ends (`until`, corrected time) and removed 120 s later.
struct Tag {
    std::string text;
    double until = 0.0;
    float freq = 0.0f;
    Color color;
    bool operator==(const Tag&) const = default;
};

// A station that called during a QSO with another station.
struct Caller {
    std::string call;
    std::string locator;  // four characters when its message carried one, else empty
    std::uint64_t period = 0;
    std::int32_t snr = 0;
    bool operator==(const Caller&) const = default;
};

// A station of the multi-stream queue (Fox operation, double reply).
struct Hound {
    enum State : std::uint8_t { Waiting = 0, Answered = 1, Acknowledged = 2, Finished = 3 };

    std::string call;          // without "<" and ">"
    std::string locator;       // four characters when one was received, else empty
    std::string report;        // the report the station sends it, empty until chosen
    std::string their_report;  // the report received from it, leading "R"s removed
    double queued_at = 0.0;
    std::int32_t snr = 0;
    std::uint8_t state = Waiting;
    std::uint32_t sends = 0;
    bool operator==(const Hound&) const = default;
};

// The logged QSO whose UDP announcement is under way.
struct HeldLog {
    LogEntry entry;
    double udp_log_due_at = 0.0;  // earliest send time
    bool udp_log_held_sent = false;
    double udp_log_release_at = 0.0;
};

// State of the ADIF export window while it is open.
struct AdifExport {
    std::string from_text;  // start date as typed, "gg/mm/aaaa"; empty: no lower bound
    std::string to_text;    // end date (included); empty: no upper bound
    std::uint8_t kind = 0;  // 0 all, 1 today, 2 yesterday, 3 last 7 days, 4 this month, 5 since the last export,
                            // 6 typed dates

    // [from, to) of the kind in seconds since 1970, either bound absent, or the Italian error text.
    using Bounds = std::pair<std::optional<double>, std::optional<double>>;
    std::variant<Bounds, std::string> range(double now, double last_export) const;
    // Rewrites both date texts from the kind.
    void fill_dates(double now, double last_export);
};

// Tab of the activity card.
enum class LeftTab : std::uint8_t { BandActivity = 0, Log = 1 };

// Scroll state of one decode list (following the newest row), kept from frame to frame.
struct ListScroll {
    std::string last_key;      // identity of the last row at the previous frame
    std::size_t count = 0;     // rows at the previous frame
    double scrolled_at = 0.0;  // corrected time of the operator's last scroll movement; 0 when none
    float offset = 0.0f;       // vertical scroll offset at the previous frame
    bool at_bottom = false;    // the list was at its end at the previous frame
    bool jump = false;         // the follow button was clicked at the previous frame
    std::string pressed_row;   // identity of the decode under the last left press; empty when none
    double moved_at = 0.0;     // corrected time the rows last moved on screen (scroll or rows added or removed)
    bool operator==(const ListScroll&) const = default;
};

// The one visible notification.
struct Toast {
    std::string text;
    double time = 0.0;  // corrected time of posting
    Color color;
};

// The look last installed into the GUI style.
enum class ThemeApplied : std::uint8_t { Never, Dark, Light };

}  // namespace kyb_wom::app
