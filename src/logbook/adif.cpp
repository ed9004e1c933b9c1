#include "logbook/adif.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "settings/keys.hpp"
#include "util/numeric.hpp"
#include "util/utc_time.hpp"

namespace kyb_wom::logbook {

namespace {

constexpr std::array<std::string_view, 50> STATE_CODES = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
    "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

// Years a record's dates can carry.
constexpr std::int64_t MAX_YEAR = 262143;

void field(std::string& out, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    out += fmt::format("<{}:{}>{} ", name, value.size(), value);
}

std::optional<util::UtcTime> calendar(double t) {
    if (std::isnan(t)) t = 0.0;
    auto u = util::utc_time(util::sat_cast<std::int64_t>(std::floor(t)));
    if (u.year > MAX_YEAR || u.year < -MAX_YEAR) return std::nullopt;
    return u;
}

std::string year_text(std::int64_t year) {
    return year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size()) {
        while (i < text.size() && space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !space(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// An unsigned 32-bit decimal number: optional "+", digits only.
std::optional<std::uint32_t> serial_of(std::string_view word) {
    auto value = settings::parse_unsigned(word, 32);
    return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::string first_word(std::string_view text) {
    auto w = words(text);
    return w.empty() ? std::string() : std::string(w.front());
}

std::string contest_id(contest::Contest c, const LogEntry& e, const Station& station) {
    if (c == contest::Contest::FIELD_DAY) return "ARRL-FIELD-DAY";
    std::string typed = util::trim(station.contest_name);
    if (c == station.contest_kind && !typed.empty()) return util::to_upper(typed);
    return c.default_name(e.time_off);
}

void contest_block(std::string& out, const LogEntry& e, const Station& station) {
    auto c = contest::Contest::from_key(e.contest);
    if (!c) return;
    field(out, "CONTEST_ID", contest_id(*c, e, station));
    field(out, "APP_KYBWOM_CONTEST", c->key());
    field(out, "STX_STRING", e.exch_sent);
    field(out, "SRX_STRING", e.exch_rcvd);
    if (*c == contest::Contest::EU_VHF || *c == contest::Contest::ROUNDUP) {
        if (auto stx = serial_of(first_word(e.exch_sent))) field(out, "STX", std::to_string(*stx));
        if (auto srx = serial_of(first_word(e.exch_rcvd))) field(out, "SRX", std::to_string(*srx));
    }
    if (*c == contest::Contest::ROUNDUP) {
        std::string state = first_word(e.exch_rcvd);
        for (auto code : STATE_CODES)
            if (state == code) field(out, "STATE", state);
    }
    if (*c == contest::Contest::FIELD_DAY) {
        auto w = words(e.exch_rcvd);
        if (w.size() >= 2) {
            field(out, "CLASS", w[0]);
            field(out, "ARRL_SECT", w[1]);
        }
    }
}

std::string band_field(std::string_view band) {
    while (band.size() >= 2 && band.substr(band.size() - 2) == " m") band.remove_suffix(2);
    return std::string(band) + "m";
}

// The end of an n-byte value starting at `start`, moved back to the start of a UTF-8 character it would cut.
std::size_t value_end(std::string_view bytes, std::size_t start, std::size_t n) {
    std::size_t end = n > bytes.size() - start ? bytes.size() : start + n;
    if (end >= bytes.size()) return end;
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
    if (!continuation(end)) return end;
    for (std::size_t back = 1; back <= 3 && end - start >= back; ++back) {
        std::size_t p = end - back;
        if (continuation(p)) continue;
        unsigned char lead = static_cast<unsigned char>(bytes[p]);
        std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return p + len > end ? p : end;
    }
    return end;
}

std::string upper_name(std::string_view raw) { return util::ascii_upper(util::trim(util::sanitize_utf8(raw))); }

std::optional<std::uint64_t> tag_length(std::string_view text) {
    return settings::parse_unsigned(util::trim(text), 64);
}

std::size_t find_eoh(std::string_view bytes) {
    std::string upper(bytes);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::size_t at = upper.find("<EOH>");
    return at == std::string::npos ? 0 : at + 5;
}

std::optional<unsigned> number(std::string_view digits) {
    unsigned v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

std::string get(const Record& r, const char* name) {
    auto it = r.find(name);
    return it == r.end() ? std::string() : it->second;
}

}  // namespace

std::string adif_date(double t) {
    auto u = calendar(t);
    return u ? fmt::format("{}{:02}{:02}", year_text(u->year), u->month, u->day) : std::string();
}

std::string adif_clock(double t) {
    auto u = calendar(t);
    return u ? fmt::format("{:02}{:02}{:02}", u->hour, u->minute, u->second) : std::string();
}

std::string display_time(double t) {
    auto u = calendar(t);
    return u ? fmt::format("{:02}/{:02}/{} {:02}:{:02}", u->day, u->month, year_text(u->year), u->hour, u->minute)
             : std::string();
}

std::string adif_record(const LogEntry& e, const Station& station) {
    std::string out;
    bool mfsk = e.mode == "FT4" || e.mode == "FT2";
    field(out, "CALL", e.call);
    field(out, "GRIDSQUARE", e.grid);
    field(out, "MODE", mfsk ? std::string_view("MFSK") : std::string_view(e.mode));
    if (mfsk) field(out, "SUBMODE", e.mode);
    field(out, "BAND", band_field(e.band));
    field(out, "FREQ", fmt::format("{:.6f}", e.freq_mhz));
    field(out, "QSO_DATE", adif_date(e.time_on));
    field(out, "TIME_ON", adif_clock(e.time_on));
    field(out, "QSO_DATE_OFF", adif_date(e.time_off));
    field(out, "TIME_OFF", adif_clock(e.time_off));
    field(out, "RST_SENT", e.rst_sent);
    field(out, "RST_RCVD", e.rst_rcvd);
    field(out, "TX_PWR", e.power);
    field(out, "NAME", e.name);
    field(out, "COMMENT", e.comment);
    contest_block(out, e, station);
    if (e.uploaded) field(out, "APP_KYBWOM_CLOUDLOG", *e.uploaded ? "Y" : "N");
    field(out, "STATION_CALLSIGN", station.my_call);
    field(out, "MY_GRIDSQUARE", station.my_grid);
    out += "<EOR>";
    return out;
}

std::vector<Record> parse_adif(std::string_view bytes) {
    std::vector<Record> records;
    Record current;
    std::size_t pos = find_eoh(bytes);
    while (pos < bytes.size()) {
        if (bytes[pos] != '<') {
            ++pos;
            continue;
        }
        std::size_t close = bytes.find('>', pos + 1);
        if (close == std::string_view::npos) break;
        std::string_view tag = bytes.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        std::size_t colon = tag.find(':');
        std::string name = upper_name(tag.substr(0, colon));
        if (name == "EOR") {
            if (!current.empty()) records.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (colon == std::string_view::npos) continue;
        std::string_view spec = tag.substr(colon + 1);
        auto n = tag_length(spec.substr(0, spec.find(':')));
        if (!n) continue;
        std::size_t end = value_end(bytes, pos, *n);
        current.insert_or_assign(std::move(name), util::sanitize_utf8(bytes.substr(pos, end - pos)));
        pos = *n > bytes.size() - pos ? bytes.size() : pos + *n;
    }
    return records;
}

std::optional<double> adif_time(std::string_view date, std::string_view time) {
    std::string clock(time);
    if (clock.size() == 4) clock += "00";
    if (date.size() != 8 || clock.size() != 6) return std::nullopt;
    auto y = number(date.substr(0, 4)), mo = number(date.substr(4, 2)), d = number(date.substr(6, 2));
    auto h = number(clock.substr(0, 2)), mi = number(clock.substr(2, 2)), s = number(clock.substr(4, 2));
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (*mo < 1 || *mo > 12 || *d < 1) return std::nullopt;
    if (*d > util::days_in_month(*y, *mo) || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    std::int64_t days = util::days_from_civil(*y, *mo, *d);
    return static_cast<double>(days * 86400 + *h * 3600 + *mi * 60 + *s);
}

std::optional<LogEntry> entry_from_record(const Record& r) {
    std::string call = get(r, "CALL");
    if (call.empty()) return std::nullopt;
    LogEntry e;
    e.call = util::to_upper(call);
    e.time_on = adif_time(get(r, "QSO_DATE"), get(r, "TIME_ON")).value_or(0.0);
    std::string date_off = get(r, "QSO_DATE_OFF");
    if (date_off.empty()) date_off = get(r, "QSO_DATE");
    e.time_off = adif_time(date_off, get(r, "TIME_OFF")).value_or(e.time_on);
    std::string mode = get(r, "MODE"), submode = get(r, "SUBMODE");
    e.mode = mode == "FT4" || submode == "FT4" ? "FT4" : mode == "FT2" || submode == "FT2" ? "FT2" : "FT8";
    std::string band = util::to_lower(get(r, "BAND"));
    while (!band.empty() && band.back() == 'm') band.pop_back();
    e.band = band + " m";
    e.time_text = display_time(e.time_off);
    e.grid = get(r, "GRIDSQUARE");
    std::string freq = get(r, "FREQ");
    std::string_view digits = freq;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double mhz = 0.0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mhz);
    e.freq_mhz = ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(mhz) ? mhz : 0.0;
    e.rst_sent = get(r, "RST_SENT");
    e.rst_rcvd = get(r, "RST_RCVD");
    e.power = get(r, "TX_PWR");
    e.name = get(r, "NAME");
    e.comment = get(r, "COMMENT");
    std::string cloud = get(r, "APP_KYBWOM_CLOUDLOG");
    if (cloud == "Y") e.uploaded = true;
    if (cloud == "N") e.uploaded = false;
    e.contest = get(r, "APP_KYBWOM_CONTEST");
    e.exch_sent = get(r, "STX_STRING");
    e.exch_rcvd = get(r, "SRX_STRING");
    return e;
}

}  // namespace kyb_wom::logbook
