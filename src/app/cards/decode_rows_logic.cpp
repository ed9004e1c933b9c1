/*
 * Turns decoded messages and the stored scroll state into texts, colours and yes-or-no answers,
 * keeping nothing between calls. For one row, row_style, the column functions and status_pill each
 * work from the facts handed in. For a whole list, filter_activity picks the rows, list_key names
 * the last one, and should_jump and sticks_to_end compare that name with the previous ListScroll.
 * next_scroll then builds the successor, so it has to come after those questions: its result
 * already holds the new key and count.
 */
#include "app/cards/decode_rows_logic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "util/messages.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

Color opaque(const Rgb3& c) { return Color{c[0], c[1], c[2], 255}; }

// The trailing space keeps out a bare "CQ" and longer words that merely begin with these letters.
bool starts_with_cq(std::string_view text) { return text.starts_with("CQ "); }

bool is_partner_traffic(const RowFacts& f) {
    // Without this test an empty partner would equal the empty sender of a message that has none,
    // and such rows would be marked as partner traffic.
    if (f.dx_call.empty()) return false;
    if (f.sender == f.dx_call) return true;
    // The size test guards the index, and the blank demands a whole word: partner "X1AB" doesn't
    // match a message that starts with "X1ABC ".
    return f.text.size() > f.dx_call.size() && f.text.starts_with(f.dx_call) && f.text[f.dx_call.size()] == ' ';
}

RowStyle marked(RowKind kind, Color stripe, float fill, Color text) {
    return RowStyle{kind, stripe, scale(stripe, fill), text};
}

}  // namespace

RowStyle row_style(const RowFacts& f) {
    if (f.own) return marked(RowKind::Own, AMBER(), 0.10f, tone(rgb(0xffde96), rgb(0x8c5800)));
    const auto to = util::addressee(f.text);
    if (to && *to == f.me) return marked(RowKind::ToMe, RED(), 0.22f, tone(rgb(0xffc4ce), rgb(0xb01838)));
    if (is_partner_traffic(f)) return marked(RowKind::Partner, AMBER(), 0.12f, tone(rgb(0xffe2a0), rgb(0x8c5800)));
    if (f.highlight != nullptr) {
        RowStyle s{RowKind::Highlighted, std::nullopt, std::nullopt, TEXT()};
        if (f.highlight->first) {
            s.stripe = opaque(*f.highlight->first);
            // Reads the stripe, so the stripe has to be set first. With no background colour both
            // stay absent, yet the row still counts as Highlighted.
            s.fill = scale(*s.stripe, 0.55f);
        }
        if (f.highlight->second) s.text = opaque(*f.highlight->second);
        return s;
    }
    // Stands before the CQ rule, so a CQ from a station with status 2 gets this style and not the
    // green one. An unknown status never equals 2.
    if (f.worked == 2)
        return RowStyle{RowKind::WorkedHere, std::nullopt, std::nullopt, tone(rgb(0x6e7a96), rgb(0x969eb2))};
    if (starts_with_cq(f.text)) return marked(RowKind::Cq, GREEN(), 0.07f, tone(rgb(0xa0f5cd), rgb(0x0a7446)));
    return RowStyle{RowKind::Plain, std::nullopt, std::nullopt, TEXT()};
}

std::string time_column(std::string_view label) {
    // Length and substr count bytes, so a label with multi-byte characters could be cut in the
    // middle of one. Digits are not demanded: "abcdef" becomes "ab:cd:ef".
    const bool ascii6 =
        label.size() == 6 && std::all_of(label.begin(), label.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii6) return std::string(label);
    return fmt::format("{}:{}:{}", label.substr(0, 2), label.substr(2, 2), label.substr(4, 2));
}

std::string snr_column(std::int32_t snr) { return fmt::format("{:+}", snr); }

Color snr_color(std::int32_t snr) {
    // Both limits belong to the better colour: -5 is green, -6 to -15 amber, and -16 starts the
    // last one.
    if (snr >= -5) return GREEN();
    if (snr >= -15) return AMBER();
    return tone(rgb(0xff8c78), rgb(0xc43c28));
}

std::string dt_column(float dt) {
    // Keeps small negative values from showing a sign: -0.04 would be formatted as "-0.0".
    if (std::fabs(dt) < 0.05f) return "0.0";
    return fmt::format("{:.1f}", dt);
}

std::string hz_column(float freq) { return fmt::format("{}", util::sat_cast<std::int32_t>(freq)); }

DecodeColumns decode_columns(float width) {
    DecodeColumns c;
    // The limit is 220 + 160 = 380. Below it the message moves to 150 + 18 = 168, over the place
    // of the Hz column, so hz must not be drawn when show_hz is false.
    if (width >= c.message + 160.0f) return c;
    c.show_hz = false;
    c.message = c.dt + 18.0f;
    return c;
}

// With country 80, distance 60 and pill 50, everything needs 80 + 60 + 56 + 6 = 202. A room of 150
// drops the pill (146 fits), 100 drops the distance too (86 fits), and 80 drops all three. A pill
// width of 0 stands for no pill and adds no gap.
CountryFit country_fit(float room, float country_width, float distance_width, float pill_width) {
    constexpr float GAP = 6.0f;
    CountryFit fit;
    const float pill = pill_width > 0.0f ? pill_width + GAP : 0.0f;
    if (country_width + distance_width + pill + GAP <= room) return fit;
    fit.pill = false;
    if (country_width + distance_width + GAP <= room) return fit;
    fit.distance = false;
    if (country_width + GAP <= room) return fit;
    fit.country = false;
    return fit;
}

std::size_t first_fitting(float room, std::span<const float> widths) {
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] <= room) return i;
    return widths.size();
}

std::string message_locator(std::string_view text) {
    if (starts_with_cq(text)) {
        const auto cq = util::cq_caller(text);
        // A CQ ends here even when its locator is empty; its third word is not tried as a square.
        return cq ? cq->second : std::string();
    }
    const auto words = util::split_ws(text);
    if (words.size() >= 3 && util::is_grid(words[2])) return words[2];
    return {};
}

std::string distance_text(std::string_view my_grid, std::string_view locator) {
    const auto d = util::distance_bearing(my_grid, locator);
    if (!d) return {};
    return fmt::format("  ·  {:.0f} km", d->km);
}

bool pill_needs_news(bool contest, std::optional<std::uint8_t> worked) { return !contest && (!worked || *worked == 0); }

// In a contest there is always a pill: status 2 wins, then multiplier and points, so {true, 3}
// gives "MOLT. · 3 pt" and {false, 0} gives "NUOVO".
std::optional<Pill> status_pill(const PillFacts& f) {
    if (f.contest) {
        if (f.worked == 2) return Pill{"B4", MUTED()};
        const auto [mult, points] = f.value;
        if (mult && points > 0) return Pill{fmt::format("MOLT. · {} pt", points), VIOLET()};
        if (mult) return Pill{"MOLT.", VIOLET()};
        if (points > 0) return Pill{fmt::format("{} pt", points), GREEN()};
        return Pill{"NUOVO", GREEN()};
    }
    // Country news is tested before the worked status and would hide a "B4", so news must stay 0
    // wherever pill_needs_news answers false.
    if (f.news == 1) return Pill{"PAESE NUOVO IN BANDA", VIOLET()};
    if (f.news == 2) return Pill{"NUOVO PAESE", VIOLET()};
    if (!f.worked) return std::nullopt;
    switch (*f.worked) {
        case 2:
            return Pill{"B4", MUTED()};
        case 1:
            return Pill{"B4 altra banda", AMBER()};
        case 0:
            return Pill{"NUOVO", GREEN()};
        default:
            return std::nullopt;
    }
}

std::vector<MenuEntry> row_menu(const sim::Decode& d, std::string_view sender) {
    std::vector<MenuEntry> menu;
    menu.push_back({fmt::format("Copia messaggio   {}", d.text), d.text});
    if (!sender.empty()) menu.push_back({fmt::format("Copia nominativo   {}", sender), std::string(sender)});
    if (std::string loc = message_locator(d.text); !loc.empty())
        menu.push_back({fmt::format("Copia locatore   {}", loc), loc});
    menu.push_back(
        {"Copia tutta la riga", fmt::format("{} {:+} {:.1f} {} {}", d.label, d.snr, d.dt, hz_column(d.freq), d.text)});
    return menu;
}

std::string row_tooltip(std::optional<std::uint8_t> worked, std::string_view sender, std::string_view band_label) {
    std::string first;
    // Comparing an optional with a number is false when it is empty, so an unknown status falls
    // through to the last branch.
    if (worked == 0) {
        first = fmt::format("{}: mai collegata", sender);
    } else if (worked == 1) {
        first = fmt::format("{}: collegata su altre bande, mai su {}", sender, band_label);
    } else if (worked == 2) {
        first = fmt::format("{}: già collegata su {}", sender, band_label);
    } else {
        first = "Doppio clic per rispondere / chiamare questa stazione";
    }
    return first + "\nDoppio clic per chiamarla";
}

std::string decode_identity(const sim::Decode& d) {
    // Signal strength and time offset are not part of the identity: two decodes that differ only
    // in these count as the same row.
    return fmt::format("{} {} {}", d.label, hz_column(d.freq), d.text);
}

std::string list_key(std::span<const RowRef> rows) {
    if (rows.empty()) return {};
    const RowRef& last = rows.back();
    if (last.separator != nullptr) return *last.separator;
    if (last.decode == nullptr) return {};
    return decode_identity(*last.decode);
}

bool double_click_counts(const ListScroll* e, std::string_view identity, double now) {
    if (e == nullptr || e->pressed_row != identity) return false;
    return now - e->moved_at >= STILL_BEFORE_DOUBLE_CLICK;
}

// A requested jump overrides everything else. Otherwise only a changed last row can cause one;
// time passing alone does not. First filling and a list already at its end are left to
// sticks_to_end. For a list last scrolled at 10.0, a new row at 13.0 leaves it in place, one at
// 14.5 brings it to the end.
bool should_jump(const ListScroll* e, std::string_view key, double now) {
    if (e == nullptr) return false;
    if (e->jump) return true;
    if (e->last_key == key) return false;
    if (e->last_key.empty() || e->at_bottom) return false;
    return now - e->scrolled_at > FOLLOW_AGAIN_AFTER;
}

bool sticks_to_end(const ListScroll* e, std::string_view key, std::size_t count) {
    if (e == nullptr) return true;
    // Both tests are needed: a list that drops an old row for each new one keeps its count, and a
    // new row with the same identity as the last keeps the key.
    return e->at_bottom && (e->count != count || e->last_key != key);
}

ListScroll next_scroll(const ListScroll* e, std::string key, std::size_t count, bool jumped, ScrollView v, bool clicked,
                       double now, std::optional<std::string> pressed) {
    ListScroll next;
    next.scrolled_at = e != nullptr ? e->scrolled_at : 0.0;
    next.moved_at = e != nullptr ? e->moved_at : 0.0;
    // moved_at notes any shift of the rows, whether by scrolling or by a changed count, and is
    // what double_click_counts waits on. Offsets within half a unit count as still.
    if (e != nullptr && (count != e->count || std::fabs(v.offset - e->offset) > 0.5f)) next.moved_at = now;
    // An empty string also replaces the old value, so a press beside the decodes forgets the
    // earlier row; only a frame without a press carries it over.
    if (pressed)
        next.pressed_row = std::move(*pressed);
    else if (e != nullptr)
        next.pressed_row = e->pressed_row;
    // With the same count, the same last row and no jump, a shifted offset is taken as the user's
    // own scrolling, which restarts the FOLLOW_AGAIN_AFTER wait. This reads key, so it must stay
    // above the line that moves it away.
    if (e != nullptr && count == e->count && !jumped && key == e->last_key && std::fabs(v.offset - e->offset) > 0.5f)
        next.scrolled_at = now;
    // Two units of slack: content 500 and visible 200 count as the end from offset 298 on. The
    // second test covers lists that fit without scrolling.
    next.at_bottom = (v.content - 2.0f <= v.offset + v.visible) || (v.content <= v.visible + 1.0f);
    next.last_key = std::move(key);
    next.count = count;
    next.offset = v.offset;
    // A click takes effect one frame later, when should_jump finds this flag in the stored entry.
    next.jump = clicked;
    return next;
}

// For top 50 and bottom 100 the quotients are 2.38 and 4.76, giving first 2 and last 5 + 1 = 6;
// the added one is a spare row. Positions at or above the list's start become row 0, and both ends
// are limited to count.
std::pair<std::size_t, std::size_t> visible_rows(float top, float bottom, std::size_t count) {
    const auto row_at = [](float y) { return y > 0.0f ? static_cast<double>(y) / DECODE_ROW_HEIGHT : 0.0; };
    const auto first = util::sat_cast<std::size_t>(std::floor(row_at(top)));
    const auto last = util::sat_cast<std::size_t>(std::ceil(row_at(bottom))) + 1;
    return {std::min(first, count), std::min(last, count)};
}

std::vector<RowRef> filter_activity(std::span<const ActRow> rows, const ActivityFilter& f,
                                    const std::function<std::uint8_t(std::string_view)>& worked) {
    std::vector<RowRef> kept;
    kept.reserve(rows.size());
    // One worked-status question per sender and frame.
    std::unordered_map<std::string, bool> worked_here;
    for (const ActRow& row : rows) {
        const sim::Decode* d = row.decode();
        // Separators pass both filters, so a list can end up with nothing else; only_separators
        // detects that case and is also true for an empty list.
        if (d == nullptr) {
            kept.push_back(RowRef::of(row));
            continue;
        }
        if (f.cq_only && !starts_with_cq(d->text)) continue;
        if (f.b4_hide) {
            const auto to = util::addressee(d->text);
            const auto from = util::sender(d->text);
            // Messages to the own call stay even from a station already worked, and so do those
            // without a recognisable sender.
            if (!(to && *to == f.own_call) && from) {
                // try_emplace inserts only on the first meeting with a sender, so worked is called
                // once for each and later rows reuse the answer. Only status 2 hides a row.
                auto [it, fresh] = worked_here.try_emplace(*from, false);
                if (fresh) it->second = worked(*from) == 2;
                if (it->second) continue;
            }
        }
        kept.push_back(RowRef::of(row));
    }
    return kept;
}

bool only_separators(std::span<const RowRef> rows) {
    return std::all_of(rows.begin(), rows.end(), [](const RowRef& r) { return r.decode == nullptr; });
}

std::string_view activity_empty_text(std::uint8_t rx_source, bool has_decoder) {
    // A missing sound card is reported before a missing decoder, so when both apply only the first
    // text appears.
    if (rx_source == 2) return "Nessuna scheda audio RX: sceglila sopra il waterfall.";
    if (!has_decoder) return "Decodificatore non trovato: Impostazioni > Audio.";
    return "In ascolto…\nle stazioni compaiono alla fine di ogni periodo.";
}

}  // namespace kyb_wom::app
