/*
 * Both readers first pass the whole text through crlf_lines, so a wrong line end or a byte outside
 * printable ASCII is reported before any structure is looked at. They then walk the lines once and
 * fill a result struct, stopping at the first violation. The struct is returned even then, holding
 * what was read up to that point, so a caller has to look at its error before relying on the rest.
 * The distance functions stand apart: iaru_km turns two locators into centres through
 * locator_centre and gives no value when either is malformed.
 */
#pragma once
// Readers of the contest files written for the tests from the public formats (no package reads them headless):
// Cabrillo 3.0 (tags and their allowed values, CR LF lines, QSO lines split on blanks by the contest's published
// template) and REG1TEST 1.1 (36 keys, [Remarks], [QSORecords;n] with 15-field records within their lengths,
// [END;...]). Each reader reports the first violation as an error text. iaru_km is the IARU Region 1 distance
// between locator centres, computed here independently of the program.

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kyb_wom::testing {

// Splits at CR LF; an error when a bare CR or LF appears or the text does not end with CR LF.
inline std::optional<std::vector<std::string>> crlf_lines(std::string_view text, std::string& error) {
    // Empty text passes with no lines and no error, so each caller tests for an empty list itself
    // before reading the first line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            error = "last line without CR LF";
            return std::nullopt;
        }
        std::string line(text.substr(start, end - start));
        // The search above stops only at a full CR LF pair, so a lone CR or LF ends up inside the
        // line and is caught here. Line numbers in the errors count from 1.
        if (line.find_first_of("\r\n") != std::string::npos) {
            error = "bare CR or LF in line " + std::to_string(lines.size() + 1);
            return std::nullopt;
        }
        // Tabs and other control characters are refused too, not only bytes above 0x7E.
        for (unsigned char c : line)
            if (c < 0x20 || c > 0x7E) {
                error = "non-ASCII byte in line " + std::to_string(lines.size() + 1) + ": " + line;
                return std::nullopt;
            }
        lines.push_back(std::move(line));
        // Steps over both line-end bytes: in "A\r\nB\r\n" the first end is 1 and the next start 3.
        // After a final CR LF, start equals the text's size and the loop ends without adding an
        // empty line.
        start = end + 2;
    }
    return lines;
}

// Runs of blanks count as one separator, so column padding in a QSO line does not matter. A blank
// field yields no word, and shows up only as a wrong word count.
inline std::vector<std::string> blank_split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// ---- Cabrillo 3.0

struct CabrilloQso {
    std::string freq, mode, date, time, my_call;
    std::vector<std::string> sent;
    std::string call;
    std::vector<std::string> rcvd;
};

// Header tags and QSO lines are kept apart: a QSO line goes into qsos and appears in neither tags
// nor tag_order. The multimap lets a tag occur more than once, and tag_order keeps the file's
// sequence, which the map loses.
struct CabrilloLog {
    std::multimap<std::string, std::string> tags;
    std::vector<std::string> tag_order;
    std::vector<CabrilloQso> qsos;
    std::string error;  // empty when the file is valid
    // An absent tag and a tag with an empty value both give an empty string; tags.count tells them
    // apart.
    std::string tag(const std::string& name) const {
        auto it = tags.find(name);
        return it == tags.end() ? std::string() : it->second;
    }
};

// Exchange words per side in each contest's published QSO template: WW-DIGI, ARRL-DIGI and the ARRL VHF
// contests "call grid", the Roundup "call rst exch", Field Day "call class section".
inline std::size_t cabrillo_exchange_words(std::string_view contest_key) {
    // Any key other than these two gets one word per side, including a key that is not known.
    return (contest_key == "ROUNDUP" || contest_key == "FIELD-DAY") ? 2 : 1;
}

// exchange_words is the number of words per side and must suit the log's contest, as it fixes
// where the other station's call stands in a QSO line.
inline CabrilloLog read_cabrillo(std::string_view text, std::size_t exchange_words) {
    CabrilloLog log;
    auto lines = crlf_lines(text, log.error);
    if (!lines) return log;
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"CATEGORY-OPERATOR", {"SINGLE-OP", "MULTI-OP", "CHECKLOG"}},
        {"CATEGORY-ASSISTED", {"ASSISTED", "NON-ASSISTED"}},
        {"CATEGORY-BAND",
         {"ALL", "160M", "80M", "40M", "20M", "15M", "10M", "6M", "4M", "2M", "222", "432", "902", "1.2G", "LIGHT",
          "VHF-3-BAND", "VHF-FM-ONLY"}},
        {"CATEGORY-MODE", {"CW", "DIGI", "FM", "RTTY", "SSB", "MIXED"}},
        {"CATEGORY-POWER", {"HIGH", "LOW", "QRP"}},
        {"CATEGORY-STATION",
         {"FIXED", "MOBILE", "PORTABLE", "ROVER", "ROVER-LIMITED", "ROVER-UNLIMITED", "EXPEDITION", "HQ", "SCHOOL"}},
        {"CATEGORY-TRANSMITTER", {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"}},
    };
    static const std::set<std::string> free_tags = {
        "CREATED-BY", "CONTEST", "CALLSIGN",     "GRID-LOCATOR", "LOCATION",  "CLAIMED-SCORE", "CLUB",
        "NAME",       "ADDRESS", "ADDRESS-CITY", "EMAIL",        "OPERATORS", "SOAPBOX"};
    if (lines->empty() || (*lines)[0] != "START-OF-LOG: 3.0") {
        log.error = "first line is not START-OF-LOG: 3.0";
        return log;
    }
    if (lines->back() != "END-OF-LOG:") {
        log.error = "last line is not END-OF-LOG:";
        return log;
    }
    // The first and last lines were checked above, so the loop runs only over what lies between
    // them.
    for (std::size_t i = 1; i + 1 < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        // The blank after the colon is required, so a tag without a value must still be written as
        // "NAME: ".
        const auto colon = line.find(": ");
        if (colon == std::string::npos) {
            log.error = "no tag in line: " + line;
            return log;
        }
        const std::string tag = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        if (tag == "QSO") {
            const auto w = blank_split(value);
            // Five fixed words, the sent exchange, the other call and the received exchange: 8
            // words when each side sends one, 10 when each sends two. The count must be checked
            // before the indexing below.
            if (w.size() != 5 + 2 * exchange_words + 1) {
                log.error = "QSO line with " + std::to_string(w.size()) + " words: " + line;
                return log;
            }
            CabrilloQso q{w[0], w[1], w[2], w[3], w[4], {}, {}, {}};
            q.sent.assign(w.begin() + 5, w.begin() + 5 + exchange_words);
            // With two exchange words, w[5] and w[6] are sent, w[7] is the call, and w[8] and w[9]
            // are received.
            q.call = w[5 + exchange_words];
            q.rcvd.assign(w.begin() + 6 + exchange_words, w.end());
            log.qsos.push_back(std::move(q));
            continue;
        }
        // Tags with a closed list of values are matched exactly, including case; the free tags may
        // hold any text that passed the ASCII check.
        if (auto a = allowed.find(tag); a != allowed.end()) {
            if (!a->second.count(value)) {
                log.error = tag + " has a value outside the format: " + value;
                return log;
            }
        } else if (!free_tags.count(tag)) {
            log.error = "unknown tag " + tag;
            return log;
        }
        if (tag == "CLAIMED-SCORE" && value.find_first_not_of("0123456789") != std::string::npos) {
            log.error = "CLAIMED-SCORE not a number: " + value;
            return log;
        }
        log.tags.emplace(tag, value);
        log.tag_order.push_back(tag);
    }
    return log;
}

// ---- EDI (REG1TEST 1.1)

struct EdiRecord {
    std::vector<std::string> f;  // the 15 fields
};

struct EdiFile {
    std::vector<std::pair<std::string, std::string>> keys;  // in file order
    std::vector<std::string> remarks;
    std::vector<EdiRecord> records;
    std::string end_line;
    std::string error;
    // "<missing>" sets an absent key apart from one that is present with an empty value.
    std::string key(const std::string& name) const {
        for (const auto& [k, v] : keys)
            if (k == name) return v;
        return "<missing>";
    }
};

// The order matters as well as the names, because read_edi expects line after line to match this
// list.
inline const std::vector<std::string>& edi_keys() {
    static const std::vector<std::string> keys = {
        "TName", "TDate", "PCall", "PWWLo", "PExch", "PAdr1", "PAdr2", "PSect", "PBand", "PClub", "RName", "RCall",
        "RAdr1", "RAdr2", "RPoCo", "RCity", "RCoun", "RPhon", "RHBBS", "MOpe1", "MOpe2", "STXEq", "SPowe", "SRXEq",
        "SAnte", "SAntH", "CQSOs", "CQSOP", "CWWLs", "CWWLB", "CExcs", "CExcB", "CDXCs", "CDXCB", "CToSc", "CODXC"};
    return keys;
}

inline EdiFile read_edi(std::string_view text) {
    EdiFile edi;
    auto lines = crlf_lines(text, edi.error);
    if (!lines) return edi;
    std::size_t i = 0;
    // Stores the reason and returns a copy of the result so far, so that each check can leave in
    // one statement.
    auto fail = [&](std::string why) {
        edi.error = std::move(why);
        return edi;
    };
    // The index moves on as part of the comparison, so after a match it already points at the
    // first key line.
    if (lines->empty() || (*lines)[i++] != "[REG1TEST;1]") return fail("no [REG1TEST;1] line");
    for (const std::string& key : edi_keys()) {
        if (i >= lines->size()) return fail("file ends inside the keys");
        const std::string& line = (*lines)[i++];
        const auto eq = line.find('=');
        // Each line must carry exactly the next key of the list, so a missing, extra or swapped
        // key fails at that place. Only the first '=' separates, and the value may contain more.
        if (eq == std::string::npos || line.substr(0, eq) != key) return fail("expected key " + key + ": " + line);
        edi.keys.emplace_back(key, line.substr(eq + 1));
    }
    if (i >= lines->size() || (*lines)[i++] != "[Remarks]") return fail("no [Remarks]");
    while (i < lines->size() && !(*lines)[i].starts_with("[QSORecords;")) edi.remarks.push_back((*lines)[i++]);
    if (i >= lines->size()) return fail("no [QSORecords;n]");
    const std::string& head = (*lines)[i++];
    // The prefix "[QSORecords;" is 12 characters and the closing bracket one more:
    // "[QSORecords;25]" has 15 characters, so 2 are taken from position 12, giving 25.
    const std::size_t n = std::stoul(head.substr(12, head.size() - 13));
    // Lengths of REG1TEST's QSO record fields (minimum, maximum).
    static const std::pair<std::size_t, std::size_t> len[15] = {{6, 6}, {4, 4}, {3, 14}, {1, 1}, {0, 3},
                                                                {0, 4}, {0, 3}, {0, 4},  {0, 6}, {0, 6},
                                                                {0, 6}, {0, 1}, {0, 1},  {0, 1}, {0, 1}};
    for (std::size_t r = 0; r < n; ++r) {
        if (i >= lines->size()) return fail("fewer records than [QSORecords;n] says");
        const std::string& line = (*lines)[i++];
        EdiRecord rec;
        std::size_t start = 0;
        // Empty fields are kept, including one after a final semicolon, so a record of 15 fields
        // has exactly 14 semicolons.
        while (true) {
            const auto semi = line.find(';', start);
            rec.f.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        if (rec.f.size() != 15) return fail("record with " + std::to_string(rec.f.size()) + " fields: " + line);
        // A minimum of 0 marks a field that may be left empty; the first four fields must be
        // filled. Only lengths are checked, not contents.
        for (std::size_t k = 0; k < 15; ++k)
            if (rec.f[k].size() < len[k].first || rec.f[k].size() > len[k].second)
                return fail("record field " + std::to_string(k + 1) + " of wrong length: " + line);
        edi.records.push_back(std::move(rec));
    }
    // This also catches more records than announced, since the surplus record stands where the end
    // line is expected.
    if (i >= lines->size() || !(*lines)[i].starts_with("[END;")) return fail("no [END;...] after the records");
    edi.end_line = (*lines)[i++];
    if (i != lines->size()) return fail("text after [END;...]");
    return edi;
}

// Centre of a 4- or 6-character locator: (latitude, longitude) in degrees.
inline std::optional<std::pair<double, double>> locator_centre(std::string g) {
    // Letters are raised to upper case first, so "jn35" and "JN35" give the same centre.
    for (auto& c : g) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (g.size() != 4 && g.size() != 6) return std::nullopt;
    if (g[0] < 'A' || g[0] > 'R' || g[1] < 'A' || g[1] > 'R' || !std::isdigit(static_cast<unsigned char>(g[2])) ||
        !std::isdigit(static_cast<unsigned char>(g[3])))
        return std::nullopt;
    // Letters step by 20 degrees of longitude and 10 of latitude, digits by 2 and 1, from the
    // south-west corner of the grid. JN35 gives longitude 9 × 20 - 180 + 3 × 2 = 6 and latitude 13
    // × 10 - 90 + 5 = 45, the corner of its square.
    double lon = (g[0] - 'A') * 20.0 - 180.0 + (g[2] - '0') * 2.0;
    double lat = (g[1] - 'A') * 10.0 - 90.0 + (g[3] - '0') * 1.0;
    if (g.size() == 6) {
        if (g[4] < 'A' || g[4] > 'X' || g[5] < 'A' || g[5] > 'X') return std::nullopt;
        // The third pair divides the square into 24 by 24 parts, and half a part is added to reach
        // the middle.
        lon += (g[4] - 'A') * (2.0 / 24.0) + 1.0 / 24.0;
        lat += (g[5] - 'A') * (1.0 / 24.0) + 1.0 / 48.0;
    } else {
        // Half a square each way moves from the corner to the centre: JN35 ends at longitude 7,
        // latitude 45.5.
        lon += 1.0;
        lat += 0.5;
    }
    return std::pair{lat, lon};
}

// The IARU Region 1 distance in km: 111.2 × arccos(sin φ1 sin φ2 + cos φ1 cos φ2 cos Δλ), angles in degrees.
inline std::optional<double> iaru_km(const std::string& a, const std::string& b) {
    const auto p = locator_centre(a), q = locator_centre(b);
    if (!p || !q) return std::nullopt;
    constexpr double rad = 3.14159265358979323846 / 180.0;
    const double c = std::sin(p->first * rad) * std::sin(q->first * rad) +
                     std::cos(p->first * rad) * std::cos(q->first * rad) * std::cos((q->second - p->second) * rad);
    // Rounding can push the cosine slightly past 1 for equal or very close points, and acos would
    // then return NaN, hence the clamp. Dividing by rad turns the angle back into degrees: JN35 to
    // JN36 is one degree of latitude, so about 111.2 km.
    return 111.2 * std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / rad;
}

}  // namespace kyb_wom::testing
