#include "logbook/adif.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/memory.hpp"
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

// Where one record is put together: on the stack, then appended to the log text in one go (a field too long
// for the stack goes straight to the text).
class RecordOut {
public:
    explicit RecordOut(std::string& out) : out_(out) {}
    RecordOut(const RecordOut&) = delete;
    RecordOut& operator=(const RecordOut&) = delete;
    ~RecordOut() { flush(); }

    // "<NAME:len>value ", nothing for an empty value.
    void field(std::string_view name, std::string_view value) {
        if (value.empty()) return;
        if (name.size() + value.size() + 24 > sizeof buf_ - used_) {
            flush();
            if (name.size() + value.size() + 24 > sizeof buf_) {
                out_ += '<';
                out_ += name;
                out_ += ':';
                out_ += std::to_string(value.size());
                out_ += '>';
                out_ += value;
                out_ += ' ';
                return;
            }
        }
        char* at = buf_ + used_;
        *at++ = '<';
        at = std::copy(name.begin(), name.end(), at);
        *at++ = ':';
        at = std::to_chars(at, buf_ + sizeof buf_, value.size()).ptr;
        *at++ = '>';
        at = std::copy(value.begin(), value.end(), at);
        *at++ = ' ';
        used_ = static_cast<std::size_t>(at - buf_);
    }
    void text(std::string_view t) {
        flush();
        out_ += t;
    }

private:
    void flush() {
        out_.append(buf_, used_);
        used_ = 0;
    }
    std::string& out_;
    char buf_[1024];
    std::size_t used_ = 0;
};

// `n` in exactly `width` decimal digits (n < 10^width).
void put_digits(char* at, unsigned n, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
}

std::optional<util::UtcTime> calendar(double t) {
    if (std::isnan(t)) t = 0.0;
    auto u = util::utc_time(util::sat_cast<std::int64_t>(std::floor(t)));
    if (u.year > MAX_YEAR || u.year < -MAX_YEAR) return std::nullopt;
    return u;
}

std::string year_text(std::int64_t year) {
    if (year >= 1000 && year <= 9999) {
        std::string out(4, '0');
        put_digits(out.data(), static_cast<unsigned>(year), 4);
        return out;
    }
    return year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
}

std::string two_digit_fields(unsigned a, unsigned b, unsigned c) {
    std::string out(6, '0');
    put_digits(out.data(), a, 2);
    put_digits(out.data() + 2, b, 2);
    put_digits(out.data() + 4, c, 2);
    return out;
}

std::string date_text(const util::UtcTime& u) {
    std::string out = year_text(u.year);
    char md[4];
    put_digits(md, u.month, 2);
    put_digits(md + 2, u.day, 2);
    out.append(md, 4);
    return out;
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

void contest_block(RecordOut& out, const LogEntry& e, const Station& station) {
    auto c = contest::Contest::from_key(e.contest);
    if (!c) return;
    out.field("CONTEST_ID", contest_id(*c, e, station));
    out.field("APP_KYBWOM_CONTEST", c->key());
    out.field("STX_STRING", e.exch_sent);
    out.field("SRX_STRING", e.exch_rcvd);
    if (*c == contest::Contest::EU_VHF || *c == contest::Contest::ROUNDUP) {
        if (auto stx = serial_of(first_word(e.exch_sent))) out.field("STX", std::to_string(*stx));
        if (auto srx = serial_of(first_word(e.exch_rcvd))) out.field("SRX", std::to_string(*srx));
    }
    if (*c == contest::Contest::ROUNDUP) {
        std::string state = first_word(e.exch_rcvd);
        for (auto code : STATE_CODES)
            if (state == code) out.field("STATE", state);
    }
    if (*c == contest::Contest::FIELD_DAY) {
        auto w = words(e.exch_rcvd);
        if (w.size() >= 2) {
            out.field("CLASS", w[0]);
            out.field("ARRL_SECT", w[1]);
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

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view ascii_trim(std::string_view s) {
    while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

char upper_of(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `raw` equals the upper-case ASCII `name` without regard to case.
bool same_name(std::string_view raw, std::string_view name) {
    if (raw.size() != name.size()) return false;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (upper_of(raw[i]) != name[i]) return false;
    return true;
}

// The text of raw bytes: as they are when they are valid UTF-8, else with U+FFFD for each invalid sequence.
std::string text_of(std::string_view raw) {
    return is_ascii(raw) || util::valid_utf8(raw) ? std::string(raw) : util::sanitize_utf8(raw);
}

// A field name as the records know it: trimmed and upper-cased (ASCII letters only).
std::string upper_name(std::string_view raw) {
    if (is_ascii(raw)) return util::ascii_upper(ascii_trim(raw));
    return util::ascii_upper(util::trim(util::sanitize_utf8(raw)));
}

// An ASCII byte that no trim removes: a name or length with such bytes at both ends is what it is.
bool plain_end(char c) { return static_cast<unsigned char>(c) < 0x80 && !ascii_space(c); }

bool is_eor(std::string_view raw) {
    // Nearly every tag is a plain name of another length: trimming could not make it "EOR".
    if (raw.size() == 3) return same_name(raw, "EOR");
    if (raw.size() < 3 || (plain_end(raw.front()) && plain_end(raw.back()))) return false;
    if (is_ascii(raw)) return same_name(ascii_trim(raw), "EOR");
    return upper_name(raw) == "EOR";
}

std::optional<std::uint64_t> tag_length(std::string_view text) {
    // Up to 19 digits always fit in 64 bits.
    if (!text.empty() && text.size() <= 19) {
        std::uint64_t n = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            n = n * 10 + static_cast<unsigned>(text[i] - '0');
        if (i == text.size()) return n;
    }
    if (is_ascii(text)) return settings::parse_unsigned(ascii_trim(text), 64);
    return settings::parse_unsigned(util::trim(text), 64);
}

std::size_t find_eoh(std::string_view bytes) {
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1))
        if (at + 5 <= bytes.size() && same_name(bytes.substr(at + 1, 3), "EOH") && bytes[at + 4] == '>') return at + 5;
    return 0;
}

// Where a walk over the tags stopped: at the first tag at or after its end, and whether the last tag was "<EOR>".
struct ScanEnd {
    std::size_t pos = 0;
    bool after_eor = false;
};

// Walks the fields of an ADIF text from `pos`: field(name, value) for each "<NAME:n>" with its n-byte value
// (the name trimmed but in its own case, the value as raw bytes), end_record() at each "<EOR>". Tags that
// start at or after `to` are left alone; a value may run past it.
template <typename Field, typename End>
ScanEnd scan_adif(std::string_view bytes, std::size_t pos, std::size_t to, Field&& field, End&& end_record) {
    // Plain loops rather than find(): the next "<" is usually the byte after a value, and tags are short.
    const std::size_t size = bytes.size();
    bool after_eor = false;
    while (pos < to) {
        while (pos < size && bytes[pos] != '<') ++pos;
        if (pos >= to) break;
        after_eor = false;
        std::size_t close = pos + 1;
        std::size_t colon = std::string_view::npos, type_colon = std::string_view::npos;
        while (close < size && bytes[close] != '>') {
            if (bytes[close] == ':') {
                if (colon == std::string_view::npos) {
                    colon = close - pos - 1;
                } else if (type_colon == std::string_view::npos) {
                    type_colon = close - pos - 1;
                }
            }
            ++close;
        }
        if (close == size) break;
        std::string_view tag = bytes.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        std::string_view name = tag.substr(0, colon);
        if (is_eor(name)) {
            end_record();
            after_eor = true;
            continue;
        }
        if (colon == std::string_view::npos) continue;
        auto n = tag_length(tag.substr(
            colon + 1, type_colon == std::string_view::npos ? std::string_view::npos : type_colon - colon - 1));
        if (!n) continue;
        std::size_t end = value_end(bytes, pos, *n);
        field(name, bytes.substr(pos, end - pos));
        pos = *n > bytes.size() - pos ? bytes.size() : pos + *n;
    }
    return {pos, after_eor};
}

template <typename Field, typename End>
void scan_adif(std::string_view bytes, Field&& field, End&& end_record) {
    scan_adif(bytes, find_eoh(bytes), bytes.size(), field, end_record);
}

// The fields of the station log that an entry takes back, in the order of FIELD_NAMES.
enum Slot : std::size_t {
    CALL,
    QSO_DATE,
    TIME_ON,
    QSO_DATE_OFF,
    TIME_OFF,
    MODE,
    SUBMODE,
    BAND,
    GRIDSQUARE,
    FREQ,
    RST_SENT,
    RST_RCVD,
    TX_PWR,
    NAME,
    COMMENT,
    CLOUDLOG,
    CONTEST,
    STX_STRING,
    SRX_STRING,
    SLOT_COUNT
};
constexpr std::array<std::string_view, SLOT_COUNT> FIELD_NAMES = {"CALL",
                                                                  "QSO_DATE",
                                                                  "TIME_ON",
                                                                  "QSO_DATE_OFF",
                                                                  "TIME_OFF",
                                                                  "MODE",
                                                                  "SUBMODE",
                                                                  "BAND",
                                                                  "GRIDSQUARE",
                                                                  "FREQ",
                                                                  "RST_SENT",
                                                                  "RST_RCVD",
                                                                  "TX_PWR",
                                                                  "NAME",
                                                                  "COMMENT",
                                                                  "APP_KYBWOM_CLOUDLOG",
                                                                  "APP_KYBWOM_CONTEST",
                                                                  "STX_STRING",
                                                                  "SRX_STRING"};

std::optional<Slot> slot_of(std::string_view raw) {
    if (is_ascii(raw)) {
        std::string_view name = ascii_trim(raw);
        for (std::size_t i = 0; i < SLOT_COUNT; ++i)
            if (same_name(name, FIELD_NAMES[i])) return static_cast<Slot>(i);
        return std::nullopt;
    }
    std::string name = upper_name(raw);
    for (std::size_t i = 0; i < SLOT_COUNT; ++i)
        if (name == FIELD_NAMES[i]) return static_cast<Slot>(i);
    return std::nullopt;
}

std::string upper_text(std::string_view s) { return is_ascii(s) ? util::ascii_upper(s) : util::to_upper(s); }
std::string lower_text(std::string_view s) { return is_ascii(s) ? util::ascii_lower(s) : util::to_lower(s); }

std::optional<unsigned> number(std::string_view digits) {
    unsigned v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

// Fills the fresh entry `e` from a record whose fields `get(slot)` gives as valid UTF-8 text (empty when
// missing), whose CALL is not empty.
template <typename Get>
void fill_entry(LogEntry& e, Get&& get) {
    e.call = upper_text(get(CALL));
    e.time_on = adif_time(get(QSO_DATE), get(TIME_ON)).value_or(0.0);
    std::string_view date_off = get(QSO_DATE_OFF);
    if (date_off.empty()) date_off = get(QSO_DATE);
    e.time_off = adif_time(date_off, get(TIME_OFF)).value_or(e.time_on);
    std::string_view mode = get(MODE), submode = get(SUBMODE);
    e.mode = mode == "FT4" || submode == "FT4" ? "FT4" : mode == "FT2" || submode == "FT2" ? "FT2" : "FT8";
    std::string band = lower_text(get(BAND));
    while (!band.empty() && band.back() == 'm') band.pop_back();
    band += " m";
    e.band = std::move(band);
    e.time_text = display_time(e.time_off);
    e.grid = get(GRIDSQUARE);
    std::string_view digits = get(FREQ);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double mhz = 0.0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mhz);
    e.freq_mhz = ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(mhz) ? mhz : 0.0;
    e.rst_sent = get(RST_SENT);
    e.rst_rcvd = get(RST_RCVD);
    e.power = get(TX_PWR);
    e.name = get(NAME);
    e.comment = get(COMMENT);
    std::string_view cloud = get(CLOUDLOG);
    if (cloud == "Y") e.uploaded = true;
    if (cloud == "N") e.uploaded = false;
    e.contest = get(CONTEST);
    e.exch_sent = get(STX_STRING);
    e.exch_rcvd = get(SRX_STRING);
}

template <typename Get>
std::optional<LogEntry> entry_of(Get&& get) {
    if (get(CALL).empty()) return std::nullopt;
    LogEntry e;
    fill_entry(e, get);
    return e;
}

}  // namespace

std::string adif_date(double t) {
    auto u = calendar(t);
    return u ? date_text(*u) : std::string();
}

std::string adif_clock(double t) {
    auto u = calendar(t);
    return u ? two_digit_fields(u->hour, u->minute, u->second) : std::string();
}

std::string display_time(double t) {
    auto u = calendar(t);
    if (!u) return {};
    std::string out;
    out.reserve(16);
    char dm[6] = {0, 0, '/', 0, 0, '/'};
    put_digits(dm, u->day, 2);
    put_digits(dm + 3, u->month, 2);
    out.append(dm, 6);
    out += year_text(u->year);
    char hm[6] = {' ', 0, 0, ':', 0, 0};
    put_digits(hm + 1, u->hour, 2);
    put_digits(hm + 4, u->minute, 2);
    out.append(hm, 6);
    return out;
}

void append_record(std::string& text, const LogEntry& e, const Station& station) {
    RecordOut out(text);
    bool mfsk = e.mode == "FT4" || e.mode == "FT2";
    out.field("CALL", e.call);
    out.field("GRIDSQUARE", e.grid);
    out.field("MODE", mfsk ? std::string_view("MFSK") : std::string_view(e.mode));
    if (mfsk) out.field("SUBMODE", e.mode);
    out.field("BAND", band_field(e.band));
    char freq[400];  // fixed notation of the largest double
    auto freq_end = std::to_chars(freq, freq + sizeof freq, e.freq_mhz, std::chars_format::fixed, 6).ptr;
    out.field("FREQ", std::string_view(freq, static_cast<std::size_t>(freq_end - freq)));
    if (auto on = calendar(e.time_on)) {
        out.field("QSO_DATE", date_text(*on));
        out.field("TIME_ON", two_digit_fields(on->hour, on->minute, on->second));
    }
    if (auto off = calendar(e.time_off)) {
        out.field("QSO_DATE_OFF", date_text(*off));
        out.field("TIME_OFF", two_digit_fields(off->hour, off->minute, off->second));
    }
    out.field("RST_SENT", e.rst_sent);
    out.field("RST_RCVD", e.rst_rcvd);
    out.field("TX_PWR", e.power);
    out.field("NAME", e.name);
    out.field("COMMENT", e.comment);
    contest_block(out, e, station);
    if (e.uploaded) out.field("APP_KYBWOM_CLOUDLOG", *e.uploaded ? "Y" : "N");
    out.field("STATION_CALLSIGN", station.my_call);
    out.field("MY_GRIDSQUARE", station.my_grid);
    out.text("<EOR>");
}

std::string adif_record(const LogEntry& e, const Station& station) {
    std::string out;
    out.reserve(RECORD_RESERVE);
    append_record(out, e, station);
    return out;
}

std::vector<Record> parse_adif(std::string_view bytes) {
    std::vector<Record> records;
    Record current;
    scan_adif(
        bytes,
        [&](std::string_view name, std::string_view value) {
            current.insert_or_assign(upper_name(name), text_of(value));
        },
        [&] {
            if (!current.empty()) records.push_back(std::move(current));
            current.clear();
        });
    return records;
}

namespace {

// The fields of one record of the station log, by slot.
using Fields = std::array<std::string_view, SLOT_COUNT>;

// Walks the records whose tags start in [from, to) and hands on(fields) the fields of each that has a CALL.
// `valid` tells that the whole text is valid UTF-8; else a value that is not is made valid in `decoded`,
// which must keep it as long as the fields are used.
template <typename On>
ScanEnd scan_records(std::string_view bytes, std::size_t from, std::size_t to, bool valid,
                     std::deque<std::string>& decoded, On&& on) {
    Fields fields{};
    return scan_adif(
        bytes, from, to,
        [&](std::string_view name, std::string_view value) {
            if (auto slot = slot_of(name)) {
                if (!valid && !util::valid_utf8(value)) value = decoded.emplace_back(util::sanitize_utf8(value));
                // A value of no bytes still counts as present; only its text matters from here on.
                fields[*slot] = value;
            }
        },
        [&] {
            if (!fields[CALL].empty()) on(fields);
            fields.fill({});
        });
}

// A long log is read in pieces side by side. Each piece but the first starts right after an "<EOR>" of
// this program's own records.
constexpr std::size_t PIECE_BYTES = 2'000'000;
constexpr unsigned MAX_PIECES = 8;

std::vector<std::size_t> piece_starts(std::string_view bytes, std::size_t from) {
    std::vector<std::size_t> starts{from};
    const unsigned threads = std::max(1u, std::min(MAX_PIECES, std::thread::hardware_concurrency()));
    const std::size_t pieces = std::min<std::size_t>(threads, (bytes.size() - from) / PIECE_BYTES);
    for (std::size_t k = 1; k < pieces; ++k) {
        const std::size_t guess = from + (bytes.size() - from) / pieces * k;
        const std::size_t eor = bytes.find("<EOR>", std::max(guess, starts.back()));
        if (eor == std::string_view::npos) break;
        starts.push_back(eor + 5);
    }
    return starts;
}

// Runs work(k) for k < n, the first on this thread and the others on threads of their own; an exception
// of any is thrown here once all have ended.
template <typename Work>
void side_by_side(std::size_t n, Work&& work) {
    std::vector<std::exception_ptr> failures(n);
    auto guarded = [&](std::size_t k) {
        try {
            work(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    {
        // Joined however this block is left.
        struct Workers {
            std::vector<std::thread> threads;
            ~Workers() {
                for (auto& t : threads) t.join();
            }
        } workers;
        workers.threads.reserve(n);
        for (std::size_t k = 1; k < n; ++k) {
            try {
                workers.threads.emplace_back(guarded, k);
            } catch (const std::system_error&) {
                guarded(k);  // no thread to be had: this one does the work
            }
        }
        guarded(0);
    }
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::vector<LogEntry> log_entries(std::string_view bytes) {
    // Values never cut a character, so in a text that is valid UTF-8 every value is valid as it stands.
    const bool valid = util::valid_utf8(bytes);
    const std::size_t from = find_eoh(bytes);
    const std::vector<std::size_t> starts = piece_starts(bytes, from);
    // The entries of a long log fill tens of megabytes in one go: large pages spare most of its page faults.
    std::vector<LogEntry> entries;
    auto read_whole = [&] {
        entries.reserve(bytes.size() / 240);  // about the size of one record of the station log
        platform::prefer_large_pages(entries.data(), entries.capacity() * sizeof(LogEntry));
        std::deque<std::string> decoded;
        // Built in place: a moved entry costs as much again as its fields.
        scan_records(bytes, from, bytes.size(), valid, decoded,
                     [&](const Fields& f) { fill_entry(entries.emplace_back(), [&](Slot s) { return f[s]; }); });
    };
    if (starts.size() == 1) {
        read_whole();
        return entries;
    }
    // First the records of each piece are found, then the entries made side by side in their places.
    const std::size_t n = starts.size();
    std::vector<std::vector<Fields>> records(n);
    std::vector<std::deque<std::string>> decoded(n);
    std::vector<ScanEnd> ends(n);
    side_by_side(n, [&](std::size_t k) {
        const std::size_t to = k + 1 < n ? starts[k + 1] : bytes.size();
        records[k].reserve((to - starts[k]) / 240);
        ends[k] =
            scan_records(bytes, starts[k], to, valid, decoded[k], [&](const Fields& f) { records[k].push_back(f); });
    });
    // A piece was read as the whole text would be only if the piece before it stopped exactly at its start,
    // on an "<EOR>" tag; else that "<EOR>" was inside a value, and the text is read again in one piece.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (ends[k].pos != starts[k + 1] || !ends[k].after_eor) {
            read_whole();
            return entries;
        }
    }
    std::vector<std::size_t> first(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) first[k + 1] = first[k] + records[k].size();
    entries.reserve(first[n]);
    platform::prefer_large_pages(entries.data(), entries.capacity() * sizeof(LogEntry));
    entries.resize(first[n]);
    side_by_side(n, [&](std::size_t k) {
        for (std::size_t i = 0; i < records[k].size(); ++i)
            fill_entry(entries[first[k] + i], [&](Slot s) { return records[k][i][s]; });
    });
    return entries;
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
    return entry_of([&](Slot s) {
        auto it = r.find(std::string(FIELD_NAMES[s]));
        return it == r.end() ? std::string_view() : std::string_view(it->second);
    });
}

}  // namespace kyb_wom::logbook
