/*
 * Scores a contest log and supplies the time and text formatting for the contest files. The score
 * is built in one pass over the QSOs: a set of call and band sorts out duplicates, then each
 * remaining QSO adds its points and possibly a multiplier key. Text is trimmed and then folded one
 * code point at a time. Nothing is kept between calls.
 */
#include <ctime>
#include <set>
#include <utility>

#include "contest/contest.hpp"
#include "util/numeric.hpp"
#include "util/utc_time.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::contest {

namespace {

// Accented letters of the operator's language and their base letters; everything else outside
// printable ASCII becomes "?".
struct Fold {
    char32_t from;
    char to;
};
constexpr std::array<Fold, 26> FOLDS{{
    {U'À', 'A'}, {U'È', 'E'}, {U'É', 'E'}, {U'Ì', 'I'}, {U'Ò', 'O'}, {U'Ù', 'U'}, {U'à', 'a'}, {U'á', 'a'}, {U'â', 'a'},
    {U'ä', 'a'}, {U'è', 'e'}, {U'é', 'e'}, {U'ê', 'e'}, {U'ë', 'e'}, {U'ì', 'i'}, {U'í', 'i'}, {U'î', 'i'}, {U'ï', 'i'},
    {U'ò', 'o'}, {U'ó', 'o'}, {U'ô', 'o'}, {U'ö', 'o'}, {U'ù', 'u'}, {U'ú', 'u'}, {U'û', 'u'}, {U'ü', 'u'},
}};

// Control characters, line ends among them, become blanks. "é" is found in the table and gives
// "e", while a letter outside it, such as "ß", gives "?".
char fold(char32_t cp) {
    if (cp >= 0x20 && cp <= 0x7E) return static_cast<char>(cp);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return ' ';
    for (const auto& f : FOLDS) {
        if (f.from == cp) return f.to;
    }
    return '?';
}

// With the size growing fourfold from 64, this limit allows four tries: 64, 256, 1024 and 4096.
constexpr std::size_t MAX_FORMATTED = 4096;

}  // namespace

Score score(Contest contest, std::string_view own_grid, std::span<const Qso> qsos) {
    Score s;
    std::set<std::pair<std::string, std::uint32_t>> worked;
    std::set<std::string> mults;
    for (const Qso& q : qsos) {
        // The same call on another band is a new contact; upper and lower case count as the same
        // call.
        if (!worked.emplace(util::to_upper(q.call), band_number(q.band)).second) {
            ++s.dupes;
            continue;
        }
        ++s.qsos;
        const std::uint32_t p = contest.points(own_grid, q.grid);
        // The room left is compared before adding, because the 32-bit sum could wrap. At
        // 4294967290 points only 5 more fit, so adding 10 stops at UINT32_MAX.
        s.points = p > UINT32_MAX - s.points ? UINT32_MAX : s.points + p;
        if (auto key = contest.mult(q.call, q.grid, q.band, q.exch_rcvd)) mults.insert(std::move(*key));
    }
    s.mults = mults.size();
    s.total = contest.multiplies() ? s.points * s.mults : s.points;
    return s;
}

std::string fmt(double time, std::string_view pattern) {
    const auto tm = util::to_tm(util::utc_time(util::sat_cast<std::int64_t>(time)));
    if (!tm || pattern.empty()) return "";
    const std::string pat(pattern);
    // strftime gives 0 both for an empty result and for a short buffer: grow a few times, then give up.
    for (std::size_t size = 64; size <= MAX_FORMATTED; size *= 4) {
        std::string out(size, '\0');
        const std::size_t n = std::strftime(out.data(), out.size(), pat.c_str(), &*tm);
        if (n > 0) {
            out.resize(n);
            return out;
        }
    }
    return "";
}

std::string ascii(std::string_view text) {
    std::string out;
    // Each code point gives exactly one byte, so the length of the result equals the number of
    // characters shown.
    for (char32_t cp : util::code_points(util::trim(text))) out += fold(cp);
    return out;
}

}  // namespace kyb_wom::contest
