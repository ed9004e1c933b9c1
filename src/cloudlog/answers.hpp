#pragma once
// Reading the server's answers: JSON documents (possibly after PHP notices), the XML of the key test, and the
// short reasons shown to the operator.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloudlog/cloudlog.hpp"

namespace kyb_wom::cloudlog {

// The first complete JSON document that begins at a "{" or "[" of the body; none past 1 MiB.
std::optional<nlohmann::json> answer_doc(std::string_view body);
// A top-level member of an object; null when the document is no object or lacks it.
const nlohmann::json* member(const std::optional<nlohmann::json>& doc, std::string_view name);
// A member's value as text (numbers and booleans as written); none for a missing member or null.
std::optional<std::string> member_text(const std::optional<nlohmann::json>& doc, std::string_view name);
// true, 1, "1", "yes", "true", "found" are true; anything else present is false; absent stays absent.
std::optional<bool> truthy(const nlohmann::json* value);
// Why the server refused: its `reason`, else its `messages` without markup, else the start of the body.
std::string failure_reason(std::string_view body);
// The station profiles of a JSON array; none when the answer is no array.
std::optional<std::vector<StationProfile>> parse_profiles(std::string_view body);
// The text of the first <tag>…</tag> of an XML body.
std::optional<std::string> xml_text(std::string_view body, std::string_view tag);
// Markup removed, white space folded, at most 160 characters.
std::string plain_start(std::string_view body);

}  // namespace kyb_wom::cloudlog
