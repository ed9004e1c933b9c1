// Requests, query texts and command bodies come from anything on the home network.

#include "remote/remote.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/utf8.hpp"

// Traps when a result breaks a promise: texts must be valid UTF-8 and numbers must stay in range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyb_wom;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both values of at_end are tried on the same bytes, each with a fresh Request so nothing
    // carries over. Only a Complete result is checked.
    for (const bool at_end : {false, true}) {
        remote::Request req;
        if (remote::read_request(text, at_end, req) == remote::ReadEnd::Complete) {
            if (req.body.size() > remote::MAX_BODY) __builtin_trap();
            if (!util::valid_utf8(req.method) || !util::valid_utf8(req.target)) __builtin_trap();
        }
    }
    if (!util::valid_utf8(remote::url_decode(text))) __builtin_trap();
    if (auto v = remote::query_value(text, "pin"); v && !util::valid_utf8(*v)) __builtin_trap();
    const std::string json = remote::json_str(text);
    // The size test comes first because front and back need a non-empty string, and a lone quote
    // would pass as both ends.
    if (!util::valid_utf8(json) || json.size() < 2 || json.front() != '"' || json.back() != '"') __builtin_trap();
    if (auto cmd = remote::parse_cmd(util::sanitize_utf8(text))) {
        if (auto* sel = std::get_if<remote::Sel>(&*cmd); sel && sel->index > 5) __builtin_trap();
        // Written as a negated range so that NaN, which fails both comparisons, traps too.
        if (auto* g = std::get_if<remote::RxGain>(&*cmd); g && !(g->db >= -30.0f && g->db <= 30.0f)) __builtin_trap();
        if (auto* l = std::get_if<remote::TxLevel>(&*cmd); l && !(l->db >= -40.0f && l->db <= 0.0f)) __builtin_trap();
        if (auto* r = std::get_if<remote::Reply>(&*cmd); r && r->message.empty()) __builtin_trap();
    }
    return 0;
}
