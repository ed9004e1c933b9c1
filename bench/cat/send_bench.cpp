// From `send` on the radio handle to the radio's acceptance, against hamlib's dummy radio (`rigctld -m 1` on a
// free loopback port): each iteration switches the PTT and waits until the worker's status shows it, which it does
// once rigctld answered "RPRT 0". Median and worst are reported as counters for each direction: the dummy radio
// itself takes about 50 ms over "T 0" (and about 0.4 ms over "T 1", measured with a plain client), so the
// "on" figures show what the worker adds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cat/handle.hpp"
#include "platform/process.hpp"
#include "support/free_port.hpp"

namespace {

using namespace kyb_wom;
using Clock = std::chrono::steady_clock;

template <typename Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::yield();
    }
    return pred();
}

void BM_SendToAccepted(benchmark::State& state) {
    const std::uint16_t port = testing::free_port();
    platform::ProcessSpec command;
    command.program = "rigctld";
    command.args = {"-m", "1", "-t", std::to_string(port), "-T", "127.0.0.1", "-P", "RIG"};
    command.stdout_mode = platform::Stream::Null;
    auto rigctld = platform::Process::start(command);
    if (!rigctld) {
        state.SkipWithError(("rigctld (libhamlib-utils) is needed: " + rigctld.error()).c_str());
        return;
    }
    cat::CatConfig c;
    c.cat_enabled = true;
    c.cat_backend = cat::Backend::HamlibNet;
    c.cat_port = port;
    std::optional<cat::Cat> handle;
    for (int attempt = 0; attempt < 50 && !handle; ++attempt) {
        handle.emplace(cat::Cat::start(c));
        if (!wait_until([&] { return handle->snapshot().connected; }, std::chrono::seconds(3))) {
            handle.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!handle) {
        state.SkipWithError("the dummy radio never connected");
        return;
    }
    std::vector<double> on_ms, off_ms;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        const auto sent = Clock::now();
        handle->send(cat::cmd::Ptt{on});
        if (!wait_until([&] { return handle->snapshot().transmitting == on; }, std::chrono::seconds(5))) {
            state.SkipWithError("a PTT command was never accepted");
            break;
        }
        const std::chrono::duration<double> took = Clock::now() - sent;
        state.SetIterationTime(took.count());
        (on ? on_ms : off_ms).push_back(took.count() * 1000.0);
    }
    for (auto [name, ms] : {std::pair{"on", &on_ms}, std::pair{"off", &off_ms}}) {
        if (ms->empty()) continue;
        std::sort(ms->begin(), ms->end());
        state.counters[std::string("median_") + name + "_ms"] = (*ms)[ms->size() / 2];
        state.counters[std::string("worst_") + name + "_ms"] = ms->back();
    }
    handle->send(cat::cmd::Ptt{false});
    handle.reset();
    rigctld->kill();
    rigctld->wait();
}
BENCHMARK(BM_SendToAccepted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace


