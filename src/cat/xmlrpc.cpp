// The XML of flrig's calls and answers, written and read with plain text operations.

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "cat/flrig_link.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace {

// Builds XML-RPC requests as strings and pulls the values back out of an answer without an XML
// parser. xmlrpc_call wraps each parameter in the tag of its type; xmlrpc_values strips the tags
// from an answer and returns bare text, so the type is lost on the way back. Both directions lean
// on this replacement, which resumes after the inserted text: turning "&" into "&amp;" would
// otherwise find its own ampersand forever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string typed(const Xv& v) {
    struct Visit {
        std::string operator()(std::int64_t i) { return fmt::format("<i4>{}</i4>", i); }
        std::string operator()(double d) { return "<double>" + xml_double(d) + "</double>"; }
        std::string operator()(const std::string& s) { return "<string>" + xml_escape(s) + "</string>"; }
    };
    return std::visit(Visit{}, v);
}

}  // namespace

std::string xml_double(double value) {
    // Fixed notation of the smallest doubles needs over 300 digits after the point, which 400
    // characters still hold. No exponent is written: 14074000.0 becomes 14074000.
    std::array<char, 400> out{};
    auto [end, ec] = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(out.data(), end);
}

std::string xml_escape(std::string_view text) {
    std::string out(text);
    // The ampersand goes first, or the one in a fresh &lt; would be escaped again to &amp;lt;.
    replace_all(out, "&", "&amp;");
    replace_all(out, "<", "&lt;");
    replace_all(out, ">", "&gt;");
    return out;
}

std::string xmlrpc_call(std::string_view method, const std::vector<Xv>& params) {
    std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>";
    body += method;
    body += "</methodName><params>";
    for (const Xv& p : params) body += "<param><value>" + typed(p) + "</value></param>";
    body += "</params></methodCall>";
    return body;
}

std::vector<std::string> xmlrpc_values(std::string_view body) {
    static constexpr std::string_view OPEN = "<value>";
    std::vector<std::string> values;
    for (auto at = body.find(OPEN); at != std::string_view::npos; at = body.find(OPEN, at + OPEN.size())) {
        const auto begin = at + OPEN.size();
        // A value ends at its closing tag or at the next opening one, whichever comes first. An
        // array's own segment thus stops before its first element and is skipped below, while the
        // loop goes on to the elements.
        const auto end = std::min(body.find("</value>", begin), body.find(OPEN, begin));
        const std::string_view content = body.substr(begin, end == std::string_view::npos ? body.npos : end - begin);
        if (content.find("<array>") != std::string_view::npos || content.find("<struct>") != std::string_view::npos)
            continue;
        std::string text;
        bool in_tag = false;
        for (char c : content) {
            if (c == '<')
                in_tag = true;
            else if (c == '>' && in_tag)
                in_tag = false;
            else if (!in_tag)
                text.push_back(c);
        }
        text = util::trim(text);
        replace_all(text, "&lt;", "<");
        replace_all(text, "&gt;", ">");
        replace_all(text, "&quot;", "\"");
        replace_all(text, "&apos;", "'");
        // Decoded last, so that &amp;lt; yields the text &lt; and not a bare "<".
        replace_all(text, "&amp;", "&");
        values.push_back(std::move(text));
    }
    return values;
}

}  // namespace kyb_wom::cat
