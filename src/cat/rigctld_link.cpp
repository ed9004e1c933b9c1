/*
 * Speaks rigctld's line protocol over one TCP stream: a request is written, then its answer lines
 * are read before the next request goes out. Setters end in a report code, while getters answer
 * with values or, when refused, with an "RPRT" line. Failures of the stream travel as errors,
 * refusals by the radio as codes or empty values.
 */
#include "cat/rigctld_link.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace kyb_wom::cat {

std::string ptt_command(const CatConfig& config) {
    if (config.cat_ptt_method != PttMethod::Cat) return "T 1";
    switch (config.cat_tx_source) {
        case 1:
            return "T 3";
        case 2:
            return "T 2";
        default:
            return "T 1";
    }
}

// "RPRT 0" gives 0 and "RPRT -11" gives -11. A line without a readable number gives -1, so it can
// never pass for `DONE`.
std::int32_t report_code(std::string_view line) {
    if (line.size() < 5 || !line.starts_with("RPRT ")) return -1;
    return parse_i32(util::trim(line.substr(5))).value_or(-1);
}

util::Result<Opened> Link::open(const CatConfig& config, Waiter& waiter) {
    const bool local = config.cat_backend == Backend::Hamlib;
    const std::string host = local ? std::string("127.0.0.1") : config.cat_host;
    auto stream = tcp(host, config.cat_port, ANSWER_LIMIT, waiter);
    if (!stream) return util::Err{stream.error()};
    auto link = std::make_unique<Link>(std::move(stream.value()), ptt_command(config), waiter);
    // A refusal also counts as an answer and opens the link, since `get_freq` then returns an
    // empty value; only a failed write or read stops here.
    auto first = link->get_freq();
    if (!first) return util::Err{first.error()};
    std::string label = local ? config.cat_model_name : "rigctld " + config.address();
    return Opened{std::move(link), std::move(label)};
}

util::Result<std::string> Link::line() {
    auto got = stream_.read_line(waiter_);
    if (!got) return util::Err{got.error()};
    if (!util::valid_utf8(*got)) return util::Err{"risposta non valida"};
    return util::trim(*got);
}

util::Result<std::int32_t> Link::set(const std::string& text) {
    if (auto w = stream_.write_all(text + "\n", waiter_); !w) return util::Err{w.error()};
    auto answer = line();
    if (!answer) return util::Err{answer.error()};
    return report_code(*answer);
}

util::Result<std::optional<std::uint64_t>> Link::get_freq() {
    if (auto w = stream_.write_all("f\n", waiter_); !w) return util::Err{w.error()};
    auto answer = line();
    if (!answer) return util::Err{answer.error()};
    if (answer->size() >= 4 && answer->starts_with("RPRT")) return std::optional<std::uint64_t>{};
    return parse_hz(*answer);
}

util::Result<std::string> Link::get_mode() {
    if (auto w = stream_.write_all("m\n", waiter_); !w) return util::Err{w.error()};
    auto mode = line();
    if (!mode) return util::Err{mode.error()};
    if (mode->size() >= 4 && mode->starts_with("RPRT")) return std::string();
    // The mode is answered in two lines, and the second must be read although it is not used, or
    // it would be taken for the answer to the next request. A refusal is a single line, hence the
    // earlier check.
    auto passband = line();
    if (!passband) return util::Err{passband.error()};
    return std::move(mode.value());
}

util::Result<std::int32_t> Link::ptt_on() {
    auto code = set(ptt_cmd_);
    // Only a refusal of "T 2" or "T 3" goes on to the plain command; a broken stream is returned
    // as it is.
    if (!code || *code == DONE || ptt_cmd_ == "T 1") return code;
    // The radio has no such audio input: plain keying for the rest of this link.
    ptt_cmd_ = "T 1";
    return set(ptt_cmd_);
}

util::Result<std::int32_t> Link::split_on(std::uint64_t tx_hz) {
    auto code = set("S 1 VFOB");
    if (!code) return code;
    if (*code != DONE) {
        // Some radios know their second side as "Sub" and refuse "VFOB". The transmit frequency is
        // sent only after split is on.
        code = set("S 1 Sub");
        if (!code || *code != DONE) return code;
    }
    return set(fmt::format("I {}", tx_hz));
}

util::Result<std::int32_t> Link::command(const CatCmd& cmd) {
    struct Visit {
        Link& link;
        util::Result<std::int32_t> operator()(const cmd::Freq& c) { return link.set(fmt::format("F {}", c.hz)); }
        // A passband of 0 asks hamlib for the normal width of the mode.
        util::Result<std::int32_t> operator()(const cmd::Mode& c) { return link.set(fmt::format("M {} 0", c.text)); }
        util::Result<std::int32_t> operator()(const cmd::Ptt& c) { return c.on ? link.ptt_on() : link.set("T 0"); }
        util::Result<std::int32_t> operator()(const cmd::Split& c) {
            return c.on ? link.split_on(c.tx_hz) : link.set("S 0 VFOA");
        }
        util::Result<std::int32_t> operator()(const cmd::Stop&) { return DONE; }
    };
    return std::visit(Visit{*this}, cmd);
}

util::Status Link::close() {
    (void)set("T 0");
    // The returned status covers only the sending of "q"; no answer to it is read.
    return stream_.write_all("q\n", waiter_);
}

}  // namespace kyb_wom::cat
