// What a decoder program supports, read from its "--help" text; answers kept per path for the frame loop.

#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "decoder/decoder.hpp"
#include "decoder/discovery_steps.hpp"
#include "platform/process.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::decoder {

namespace fs = std::filesystem;

namespace {
constexpr auto PROBE_LIMIT = std::chrono::seconds(5);
}  // namespace

Capabilities probe(const fs::path& jt9) {
    platform::ProcessSpec spec;
    spec.program = jt9;
    spec.args = {"--help"};
    auto run = platform::run_capture(spec, PROBE_LIMIT);
    if (!run) return {};
    // Whatever it printed before a kill at the time limit still counts.
    std::string text = util::sanitize_utf8(run->out) + util::sanitize_utf8(run->err);
    return {text.find("--ft2") != std::string::npos, text.find("multithreadft8") != std::string::npos};
}

bool supports_ft2(const fs::path& jt9) { return probe(jt9).ft2; }
bool supports_multithread(const fs::path& jt9) { return probe(jt9).multithread; }

struct ProbeCache::State {
    std::mutex mutex;
    // A path whose probe runs has an entry without an answer.
    std::map<fs::path, std::optional<Capabilities>> answers;
};

ProbeCache::ProbeCache() : state_(std::make_shared<State>()) {}

std::optional<Capabilities> ProbeCache::get(const fs::path& jt9) {
    const fs::path key = jt9.lexically_normal();
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->answers.find(key); it != state_->answers.end()) return it->second;
    state_->answers.emplace(key, std::nullopt);
    try {
        // The probe runs the path as given: normalising "./jt9" to "jt9" would turn it into a search of PATH.
        std::thread([state = state_, key, jt9] {
            Capabilities caps = probe(jt9);
            std::lock_guard lock(state->mutex);
            state->answers[key] = caps;
        }).detach();
    } catch (const std::system_error&) {
        state_->answers.erase(key);  // asked again next time
    }
    return std::nullopt;
}

bool ProbeCache::supports_ft2(const fs::path& jt9) {
    auto caps = get(jt9);
    return caps && caps->ft2;
}

bool ProbeCache::supports_multithread(const fs::path& jt9) {
    auto caps = get(jt9);
    return caps && caps->multithread;
}

Ft2Search::Ft2Search(std::string hint, std::optional<fs::path> known)
    : hint_(std::move(hint)), known_(std::move(known)) {
    launch();
}

void Ft2Search::launch() {
    auto [tx, rx] = util::channel<std::optional<fs::path>>();
    try {
        std::thread([tx = std::move(tx), hint = hint_, known = known_] {
            tx.send(find_jt9_ft2(hint, known));
        }).detach();
        answer_ = std::move(rx);
    } catch (const std::system_error&) {
        // No thread now: poll() tries again.
    }
}

std::optional<std::optional<fs::path>> Ft2Search::poll() {
    if (result_) return result_;
    if (!answer_) launch();
    if (auto a = answer_.try_recv()) result_ = std::move(*a);
    return result_;
}

}  // namespace kyb_wom::decoder
