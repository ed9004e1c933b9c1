/*
 * Finds the Italian country name for a call by comparing the upper-cased call with a fixed table
 * of prefixes and keeping the longest one it starts with. The rows are not sorted by length, so
 * the scan goes through the whole table instead of stopping at the first match. A call that is
 * empty or matches no row gives UNKNOWN_COUNTRY.
 */
#include <algorithm>

#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::util {

// The header repeats the size 82, so adding a row means changing both. A size above the number of
// rows would leave empty prefixes at the end, and country_of calls front() on each prefix, which
// needs at least one character.
const std::array<CountryPrefix, 82> COUNTRIES{{
    {"IS0", "Sardegna"},      {"IT9", "Sicilia"},         {"IG9", "Pelagie"},      {"I", "Italia"},
    {"HB0", "Liechtenstein"}, {"HB", "Svizzera"},         {"9A", "Croazia"},       {"S5", "Slovenia"},
    {"OE", "Austria"},        {"DL", "Germania"},         {"DK", "Germania"},      {"DJ", "Germania"},
    {"DO", "Germania"},       {"DM", "Germania"},         {"F", "Francia"},        {"EA8", "Canarie"},
    {"EA", "Spagna"},         {"EC", "Spagna"},           {"CT", "Portogallo"},    {"G", "Inghilterra"},
    {"M", "Inghilterra"},     {"2E", "Inghilterra"},      {"GM", "Scozia"},        {"GI", "Irlanda del Nord"},
    {"EI", "Irlanda"},        {"ON", "Belgio"},           {"PA", "Olanda"},        {"PD", "Olanda"},
    {"OZ", "Danimarca"},      {"LA", "Norvegia"},         {"SM", "Svezia"},        {"OH", "Finlandia"},
    {"ES", "Estonia"},        {"YL", "Lettonia"},         {"LY", "Lituania"},      {"SP", "Polonia"},
    {"OK", "Rep. Ceca"},      {"OM", "Slovacchia"},       {"HA", "Ungheria"},      {"YO", "Romania"},
    {"LZ", "Bulgaria"},       {"SV", "Grecia"},           {"TA", "Turchia"},       {"UR", "Ucraina"},
    {"UT", "Ucraina"},        {"4X", "Israele"},          {"A6", "Emirati Arabi"}, {"VU", "India"},
    {"JA", "Giappone"},       {"JH", "Giappone"},         {"JR", "Giappone"},      {"HL", "Corea del Sud"},
    {"BV", "Taiwan"},         {"VK", "Australia"},        {"ZL", "Nuova Zelanda"}, {"ZS", "Sudafrica"},
    {"CN", "Marocco"},        {"EA9", "Ceuta e Melilla"}, {"PY", "Brasile"},       {"LU", "Argentina"},
    {"CE", "Cile"},           {"CX", "Uruguay"},          {"HK", "Colombia"},      {"XE", "Messico"},
    {"VE", "Canada"},         {"VA", "Canada"},           {"KP4", "Porto Rico"},   {"KH6", "Hawaii"},
    {"KL7", "Alaska"},        {"K", "Stati Uniti"},       {"W", "Stati Uniti"},    {"N", "Stati Uniti"},
    {"AA", "Stati Uniti"},    {"AB", "Stati Uniti"},      {"AC", "Stati Uniti"},   {"AD", "Stati Uniti"},
    {"AE", "Stati Uniti"},    {"AF", "Stati Uniti"},      {"AG", "Stati Uniti"},   {"AI", "Stati Uniti"},
    {"AJ", "Stati Uniti"},    {"AK", "Stati Uniti"},
}};

std::string country_of(std::string_view call) {
    // A long log asks for every call it holds: plain ASCII calls need no case table, and a row whose first
    // letter differs is passed over at once.
    const bool ascii =
        std::all_of(call.begin(), call.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string upper = ascii ? ascii_upper(call) : to_upper(call);
    // Must come before the loop, which reads upper.front().
    if (upper.empty()) return std::string(UNKNOWN_COUNTRY);
    const CountryPrefix* best = nullptr;
    for (const auto& row : COUNTRIES) {
        if (row.prefix.front() != upper.front()) continue;
        // "EA9XY" first takes "EA" (Spagna), then the later and longer "EA9" (Ceuta e Melilla);
        // "EA8XY" takes "EA8" and the shorter "EA" cannot replace it. The strict comparison keeps
        // the earlier row on equal lengths.
        if (upper.starts_with(row.prefix) && (!best || row.prefix.size() > best->prefix.size())) best = &row;
    }
    // Matching starts at the first character, so a call still in brackets, such as "<IK1ABC>",
    // gives "?".
    return std::string(best ? best->name : UNKNOWN_COUNTRY);
}

}  // namespace kyb_wom::util
