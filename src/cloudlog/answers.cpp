// Answers of Cloudlog and Wavelog, read with a JSON parser: the shapes differ between the two and between
// versions, and PHP may print notices before the document.

#include "cloudlog/answers.hpp"

#include <algorithm>

#include "cloudlog/http.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cloudlog {

namespace {

// Turns server replies of uncertain shape into documents, profiles and short messages. answer_doc
// finds the JSON, member and member_text read single fields of it, and parse_profiles and
// failure_reason build on them. Text for a failure message has its tags removed and its white
// space folded before it is cut to SHORT_CHARS, so the limit counts readable text. Absence travels
// through the helpers as an empty optional or a null pointer, which lets calls be chained without
// checks between them.
constexpr std::size_t MAX_TRIES = 64;
constexpr std::size_t SHORT_CHARS = 160;

using nlohmann::json;

// A closed tag leaves a space, so that one<br>two does not run together; fold_space later removes
// the surplus. After a "<" that is never closed, the rest is dropped.
std::string strip_markup(std::string_view text) {
    std::string out;
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>' && in_tag) {
            in_tag = false;
            out += ' ';
        } else if (!in_tag) {
            out += c;
        }
    }
    return out;
}

std::string fold_space(std::string_view text) {
    std::string out;
    for (const std::string& w : util::split_ws(text)) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace

std::optional<json> answer_doc(std::string_view body) {
    if (body.size() > MAX_BODY) return std::nullopt;
    std::size_t tries = 0;
    // A bracket inside a notice, as in [notice], fails to parse and the search moves to the next
    // one. MAX_TRIES bounds the work on a body full of brackets.
    for (std::size_t at = body.find_first_of("{["); at != std::string_view::npos && tries < MAX_TRIES;
         at = body.find_first_of("{[", at + 1), ++tries) {
        json doc;
        // With false, the builder reports a syntax error through the return value instead of
        // throwing.
        nlohmann::detail::json_sax_dom_parser<json> builder(doc, false);
        // Not strict: text after the document (more notices) does not spoil it.
        if (json::sax_parse(body.substr(at), &builder, json::input_format_t::json, false) && !doc.is_discarded())
            return doc;
    }
    return std::nullopt;
}

// The pointer reaches into the caller's document and is valid only as long as that is.
const json* member(const std::optional<json>& doc, std::string_view name) {
    if (!doc || !doc->is_object()) return nullptr;
    auto it = doc->find(name);
    return it == doc->end() ? nullptr : &*it;
}

std::optional<std::string> member_text(const std::optional<json>& doc, std::string_view name) {
    const json* v = member(doc, name);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    // Numbers and booleans come out as JSON text, so 1 and "1" both give 1, which parse_profiles
    // relies on.
    return v->dump();
}

std::optional<bool> truthy(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() == 1.0;
    // A JSON null counts as present here and gives false, while member_text treats it as absent.
    if (!value->is_string()) return false;
    const std::string s = util::to_lower(value->get<std::string>());
    return s == "1" || s == "yes" || s == "true" || s == "found";
}

std::string plain_start(std::string_view body) {
    const std::string folded = fold_space(strip_markup(body));
    return util::take_chars(folded, SHORT_CHARS);
}

std::string failure_reason(std::string_view body) {
    const auto doc = answer_doc(body);
    if (auto reason = member_text(doc, "reason"); reason && !util::trim(*reason).empty()) return plain_start(*reason);
    if (const json* messages = member(doc, "messages")) {
        std::string joined;
        // Entries that are no string or hold only markup are skipped before the separator is
        // added: ["<b>Duplicate</b>", "", "No band"] becomes Duplicate; No band.
        auto add = [&](const json& m) {
            if (!m.is_string()) return;
            const std::string text = fold_space(strip_markup(m.get<std::string>()));
            if (text.empty()) return;
            if (!joined.empty()) joined += "; ";
            joined += text;
        };
        if (messages->is_array()) {
            for (const json& m : *messages) add(m);
        } else {
            add(*messages);
        }
        if (!joined.empty()) return util::take_chars(joined, SHORT_CHARS);
    }
    if (auto message = member_text(doc, "message"); message && !util::trim(*message).empty())
        return plain_start(*message);
    if (auto message = xml_text(body, "message")) return plain_start(*message);
    return plain_start(body);
}

std::optional<std::vector<StationProfile>> parse_profiles(std::string_view body) {
    const auto doc = answer_doc(body);
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<StationProfile> out;
    for (const json& item : *doc) {
        // Copied into an optional because member_text takes one. An item that is no object has no
        // station_id and is skipped.
        const std::optional<json> one = item;
        auto id = member_text(one, "station_id");
        if (!id) continue;
        StationProfile p;
        p.id = *id;
        p.name = member_text(one, "station_profile_name").value_or("");
        p.call = util::to_upper(member_text(one, "station_callsign").value_or(""));
        p.grid = util::to_upper(member_text(one, "station_gridsquare").value_or(""));
        const auto active = member_text(one, "station_active");
        p.active = active == "1" || active == "true";
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<std::string> xml_text(std::string_view body, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t a = body.find(open);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t from = a + open.size();
    // Searched from behind the opening tag, so an earlier closing tag cannot make the length wrap
    // around.
    const std::size_t b = body.find(close, from);
    if (b == std::string_view::npos) return std::nullopt;
    return util::trim(body.substr(from, b - from));
}

}  // namespace kyb_wom::cloudlog
