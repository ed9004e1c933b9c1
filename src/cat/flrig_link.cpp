/*
 * Turns the radio operations of Rig into XML-RPC calls, each a blocking HTTP POST bounded by
 * FLRIG_REQUEST_LIMIT. They all pass through post, which tells a fault answer apart from a failed
 * request; call makes a fault an error for the queries, while done makes it code 1 for the
 * commands. Links come from open, which fills the transceiver name for the label and the mode list
 * that later mode commands choose from.
 */
#include "cat/flrig_link.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace kyb_wom::cat {

util::Result<FlrigLink::Answer> FlrigLink::post(std::string_view method, const std::vector<Xv>& params) {
    auto body = agent_.post(url_, xmlrpc_call(method, params), FLRIG_REQUEST_LIMIT, waiter_);
    if (!body) return util::Err{body.error()};
    // The raw body is searched before the values are read, because an XML-RPC fault carries its
    // code and text as values too and would otherwise pass for a normal answer.
    if (body->find("<fault>") != std::string::npos) return Answer{true, {}};
    return Answer{false, xmlrpc_values(*body)};
}

util::Result<std::vector<std::string>> FlrigLink::call(std::string_view method, const std::vector<Xv>& params) {
    auto answer = post(method, params);
    if (!answer) return util::Err{answer.error()};
    if (answer->fault) return util::Err{fmt::format("FLRig ha rifiutato {}", method)};
    return std::move(answer->values);
}

util::Result<std::int32_t> FlrigLink::done(std::string_view method, const std::vector<Xv>& params) {
    auto answer = post(method, params);
    if (!answer) return util::Err{answer.error()};
    return answer->fault ? 1 : DONE;
}

util::Result<Opened> FlrigLink::open(std::string_view host, std::uint16_t port, Waiter& waiter) {
    auto link = std::make_unique<FlrigLink>(fmt::format("http://{}:{}/RPC2", util::trim(host), port), waiter);
    auto xcvr = link->call("rig.get_xcvr");
    if (!xcvr) return util::Err{xcvr.error()};
    link->xcvr_ = xcvr->empty() ? std::string() : xcvr->front();
    // Without its mode list the radio still works; mode commands then ask for plain USB.
    if (auto modes = link->call("rig.get_modes")) link->modes_ = std::move(modes.value());
    std::string label = link->xcvr_.empty() ? "FLRig" : "FLRig · " + link->xcvr_;
    return Opened{std::move(link), std::move(label)};
}

util::Result<std::optional<std::uint64_t>> FlrigLink::get_freq() {
    auto values = call("rig.get_vfo");
    if (!values) return util::Err{values.error()};
    // An answer without values is a success without a frequency, not an error.
    if (values->empty()) return std::optional<std::uint64_t>{};
    return parse_hz(util::trim(values->front()));
}

util::Result<std::string> FlrigLink::get_mode() {
    auto values = call("rig.get_mode");
    if (!values) return util::Err{values.error()};
    return values->empty() ? std::string() : values->front();
}

// The transmit frequency goes to VFO B before split is switched on, so that split does not start
// on a stale frequency. If the first call fails or is refused, its result is returned and split
// stays as it was.
util::Result<std::int32_t> FlrigLink::split_on(std::uint64_t tx_hz) {
    auto code = done("rig.set_vfoB", {static_cast<double>(tx_hz)});
    if (!code || *code != DONE) return code;
    return done("rig.set_split", {std::int64_t{1}});
}

util::Result<std::int32_t> FlrigLink::command(const CatCmd& cmd) {
    struct Visit {
        FlrigLink& link;
        util::Result<std::int32_t> operator()(const cmd::Freq& c) {
            return link.done("rig.set_vfo", {static_cast<double>(c.hz)});
        }
        util::Result<std::int32_t> operator()(const cmd::Mode& c) {
            return link.done("rig.set_mode", {pick_mode(link.modes_, c.text)});
        }
        util::Result<std::int32_t> operator()(const cmd::Ptt& c) {
            return link.done("rig.set_ptt", {std::int64_t{c.on ? 1 : 0}});
        }
        util::Result<std::int32_t> operator()(const cmd::Split& c) {
            if (c.on) return link.split_on(c.tx_hz);
            return link.done("rig.set_split", {std::int64_t{0}});
        }
        util::Result<std::int32_t> operator()(const cmd::Stop&) { return DONE; }
    };
    return std::visit(Visit{*this}, cmd);
}

// Sends PTT off whether or not it was keyed. A refusal, which done reports as code 1, becomes an
// error here because the caller gets a Status and no code.
util::Status FlrigLink::close() {
    auto code = done("rig.set_ptt", {std::int64_t{0}});
    if (!code) return util::Err{code.error()};
    if (*code != DONE) return util::Err{"FLRig ha rifiutato rig.set_ptt"};
    return util::ok_status();
}

}  // namespace kyb_wom::cat
