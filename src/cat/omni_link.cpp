/*
 * Runs the OmniRig script as a child process and turns radio commands into single request lines on
 * its input. A reader thread moves each output line into a channel, and `next_line` takes them
 * from there in slices, so a deadline or a stop can end the wait. Answers carry no mark of their
 * request, so requests have to go out one at a time, each followed by its answer. `get_freq`
 * fetches the whole state at once and leaves mode and problem in members for the other getters.
 */
#include "cat/omni_link.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/datadir.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace {

constexpr const char* NO_ANSWER = "OmniRig non risponde";

// The line with every leading `word` removed, trimmed.
std::string after_leading(std::string_view line, std::string_view word) {
    while (line.starts_with(word)) line.remove_prefix(word.size());
    return util::trim(line);
}

// At most five parts split at blanks; the fifth keeps the rest of the line.
std::vector<std::string> state_parts(std::string_view line) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (parts.size() < 5) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        // The fifth part is free text and may hold blanks: "S 3 0 0 not on line" gives "S", "3",
        // "0", "0" and "not on line".
        if (parts.size() == 4) {
            parts.emplace_back(line.substr(at));
            break;
        }
        const auto end = line.find(' ', at);
        parts.emplace_back(line.substr(at, end == std::string_view::npos ? line.npos : end - at));
        // After the last word this is `npos`; the next search from there finds nothing and ends
        // the loop.
        at = end;
    }
    return parts;
}

// The whole text has to be the number: "12a", " 12" and "+12" all give nothing, as does a value
// too large for `T`.
template <typename T>
std::optional<T> read_number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::filesystem::path powershell_path(const std::filesystem::path& windows, std::string_view subfolder) {
    return windows / std::string(subfolder) / "WindowsPowerShell" / "v1.0" / "powershell.exe";
}

std::string omni_mode(std::string_view number) {
    static constexpr std::array<const char*, 8> NAMES = {"CW", "CW-R", "USB", "LSB", "DATA-U", "DATA-L", "AM", "FM"};
    const auto value = read_number<std::int64_t>(number);
    // `v & (v - 1)` clears the lowest set bit, so a remainder means that several bits were set.
    // For 33554432, which is bit 25, nothing remains and the loop picks `NAMES[2]`, "USB".
    if (!value || *value <= 0 || (*value & (*value - 1)) != 0) return {};
    for (std::size_t bit = 23; bit <= 30; ++bit)
        if (*value == (std::int64_t{1} << bit)) return NAMES[bit - 23];
    return {};
}

util::Result<std::filesystem::path> write_omni_script(const std::filesystem::path& dir) {
    if (dir.empty()) return util::Err{"cartella dati non trovata"};
    const std::string_view script = assets::as_text(assets::omnirig_script());
    const auto path = dir / std::string(OMNI_SCRIPT_NAME);
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream held;
        // Compared byte by byte in binary mode, so a changed or older script is replaced. The
        // block closes the file before it is opened for writing.
        if (in && (held << in.rdbuf()) && held.str() == script) return path;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(script.data(), static_cast<std::streamsize>(script.size()));
    // Closing flushes the buffer, so the check below also catches a write that fails only at this
    // point, such as on a full disk. A folder that could not be created shows up there too.
    out.close();
    if (!out) return util::Err{fmt::format("impossibile scrivere {}", platform::path_text(path))};
    return path;
}

// The thread holds `this` and reads through `child_`, so the link must stay at its address while
// the thread runs, and `lines_` is set before it starts. The sender lives inside the thread's
// function and goes away with it, which is how `next_line` learns that the output has ended.
OmniLink::OmniLink(platform::Process child, Waiter& waiter, OmniTimes times)
    : child_(std::move(child)), waiter_(waiter), times_(times) {
    auto [tx, rx] = util::channel<std::string>();
    lines_ = std::move(rx);
    reader_ = std::thread([this, tx = std::move(tx)] {
        platform::LineReader reader([this](char* b, std::size_t n) { return child_.read_stdout(b, n); });
        while (auto line = reader.next())
            if (!tx.send(util::trim(*line))) break;
    });
}

// The child has to end before the join: the reader blocks on its output and would otherwise keep
// the join waiting as long as the script runs.
OmniLink::~OmniLink() {
    end_child(times_.drop_grace);
    if (reader_.joinable()) reader_.join();
}

// Runs once; after `close` the destructor's call does nothing. A grace of 0 skips the wait and
// kills at once, and the final `wait` collects the killed child.
void OmniLink::end_child(std::chrono::milliseconds grace) {
    if (ended_) return;
    ended_ = true;
    child_.close_stdin();
    if (grace.count() > 0 && child_.wait_for(grace)) return;
    child_.kill();
    child_.wait();
}

util::Result<std::string> OmniLink::next_line(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Asked before the disconnect check, so that lines the script wrote before it ended are
        // still delivered.
        if (auto line = lines_.try_recv()) return std::move(*line);
        if (lines_.disconnected()) return util::Err{NO_ANSWER};
        auto slice = waiter_.slice(deadline);
        if (!slice)
            return util::Err{waiter_.interrupted() ? "interrotto" : fmt::format("{} (tempo scaduto)", NO_ANSWER)};
        if (auto line = lines_.recv_for(*slice)) return std::move(*line);
    }
}

util::Result<std::string> OmniLink::ask(std::string_view request) {
    if (auto w = child_.write_stdin(std::string(request) + "\n"); !w) return util::Err{w.error()};
    return next_line(times_.answer);
}

util::Result<std::int32_t> OmniLink::ok(std::string_view request) {
    auto line = ask(request);
    if (!line) return util::Err{line.error()};
    return *line == "OK" ? DONE : 1;
}

util::Result<Opened> OmniLink::start(int rig, const std::filesystem::path& script_dir, Waiter& waiter,
                                     OmniTimes times) {
    auto script = write_omni_script(script_dir);
    if (!script) return util::Err{script.error()};
    const std::filesystem::path windows = platform::env_path("SystemRoot").value_or("C:\\Windows");
    std::string failure = "PowerShell non trovato";
    // Windows keeps its PowerShell in the first folder and, on 64-bit systems, a 32-bit one in the
    // second. The second is tried when the first is missing, does not start or reports no OmniRig;
    // `failure` keeps the latest reason.
    for (std::string_view sub : {"System32", "SysWOW64"}) {
        const auto program = powershell_path(windows, sub);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(program, ec)) continue;
        platform::ProcessSpec spec;
        spec.program = program;
        spec.args = {"-NoLogo",
                     "-NoProfile",
                     "-NonInteractive",
                     "-ExecutionPolicy",
                     "Bypass",
                     "-File",
                     platform::path_text(*script),
                     "-Rig",
                     std::to_string(rig)};
        spec.stdin_mode = platform::Stream::Pipe;
        spec.stdout_mode = platform::Stream::Pipe;
        spec.stderr_mode = platform::Stream::Null;
        spec.end_with_program = true;
        auto started = platform::Process::start(spec);
        if (!started) {
            failure = started.error();
            continue;
        }
        auto link = std::make_unique<OmniLink>(std::move(started.value()), waiter, times);
        auto first = link->next_line(times.first_line);
        // "OK TS-590" gives the label "OmniRig · TS-590"; a bare "OK" for rig 1 gives "OmniRig 1".
        if (first && first->starts_with("OK")) {
            const std::string type = after_leading(*first, "OK");
            std::string label = type.empty() ? fmt::format("OmniRig {}", rig) : "OmniRig · " + type;
            return Opened{std::move(link), std::move(label)};
        }
        link->end_child(std::chrono::milliseconds(0));
        // A stop by the user must not lead to a second start with another long wait.
        if (!first && waiter.interrupted()) return util::Err{first.error()};
        failure = first ? "OmniRig non disponibile: " + after_leading(*first, "ERR") : std::string(NO_ANSWER);
    }
    return util::Err{failure};
}

util::Result<std::optional<std::uint64_t>> OmniLink::get_freq() {
    auto line = ask("g");
    if (!line) return util::Err{line.error()};
    const auto parts = state_parts(*line);
    if (parts.size() < 4 || parts[0] != "S") return util::Err{"OmniRig: " + *line};
    // An unreadable status compares unequal to 4 and so takes the problem path below.
    if (read_number<std::int64_t>(parts[1]) == 4) {
        problem_.reset();
        mode_ = omni_mode(parts[3]);
        const auto hz = read_number<std::uint64_t>(parts[2]);
        // The link works but has no usable frequency, so this is an empty value, not an error; the
        // mode read above is kept.
        if (!hz || *hz == 0) return std::optional<std::uint64_t>{};
        return std::optional<std::uint64_t>{*hz};
    }
    problem_ = fmt::format("OmniRig: {} (controlla la radio nelle impostazioni di OmniRig)",
                           parts.size() > 4 ? parts[4] : std::string("radio non in linea"));
    return std::optional<std::uint64_t>{};
}

// Sends nothing: it is the mode from the last `get_freq` that found the radio on line, and empty
// before that.
util::Result<std::string> OmniLink::get_mode() { return mode_; }

util::Result<std::int32_t> OmniLink::command(const CatCmd& cmd) {
    struct Visit {
        OmniLink& link;
        util::Result<std::int32_t> operator()(const cmd::Freq& c) { return link.ok(fmt::format("f {}", c.hz)); }
        util::Result<std::int32_t> operator()(const cmd::Mode& c) {
            // The same bits that `omni_mode` reads back: 134217728 is bit 27, "DATA-U", and
            // 33554432 is bit 25, "USB".
            return link.ok(is_data(c.text) ? "m 134217728" : "m 33554432");
        }
        util::Result<std::int32_t> operator()(const cmd::Ptt& c) { return link.ok(c.on ? "t 1" : "t 0"); }
        util::Result<std::int32_t> operator()(const cmd::Split& c) {
            return link.ok(c.on ? fmt::format("s {}", c.tx_hz) : std::string("x"));
        }
        util::Result<std::int32_t> operator()(const cmd::Stop&) { return DONE; }
    };
    return std::visit(Visit{*this}, cmd);
}

util::Status OmniLink::close() {
    // The outcome is kept and judged only after the child has ended, so a refused or failed
    // PTT-off does not leave the script running.
    auto off = ok("t 0");
    (void)child_.write_stdin("q\n");
    end_child(times_.quit_pause);
    if (!off) return util::Err{off.error()};
    if (*off != DONE) return util::Err{"OmniRig ha rifiutato il PTT spento"};
    return util::ok_status();
}

}  // namespace kyb_wom::cat
