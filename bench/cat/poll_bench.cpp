// One poll of the radio (frequency, then mode) through each back end's link, against the stand-ins of the tests
// on loopback and against the real flrig.

#include <benchmark/benchmark.h>

#include "cat/dx_link.hpp"
#include "cat/dx_support.hpp"
#include "cat/flrig_link.hpp"
#include "cat/hrd_link.hpp"
#include "cat/hrd_support.hpp"
#include "cat/omni_link.hpp"
#include "cat/omni_support.hpp"
#include "peers/cat/flrig_support.hpp"

namespace {

using namespace kyb_wom;

void poll(benchmark::State& state, cat::Rig& rig) {
    for (auto _ : state) {
        auto f = rig.get_freq();
        auto m = rig.get_mode();
        if (!f || !m) {
            state.SkipWithError((f ? m.error() : f.error()).c_str());
            break;
        }
        benchmark::DoNotOptimize(f);
    }
}

struct Flag {
    std::shared_ptr<cat::StopFlag> flag = std::make_shared<cat::StopFlag>();
    cat::Waiter waiter{flag};
};

void BM_PollHrd(benchmark::State& state) {
    testing::HrdPeer peer([](const std::string& text) { return testing::plain_hrd(text); });
    Flag f;
    auto opened = cat::HrdLink::connect("127.0.0.1", peer.port(), f.waiter);
    if (!opened) return state.SkipWithError(opened.error().c_str());
    poll(state, *opened->rig);
}
BENCHMARK(BM_PollHrd)->Unit(benchmark::kMillisecond);

void BM_PollCommander(benchmark::State& state) {
    testing::DxPeer peer(testing::plain_dx);
    Flag f;
    auto opened = cat::DxLink::open("127.0.0.1", peer.port(), f.waiter);
    if (!opened) return state.SkipWithError(opened.error().c_str());
    poll(state, *opened->rig);
}
BENCHMARK(BM_PollCommander)->Unit(benchmark::kMillisecond);

void BM_PollFlrig(benchmark::State& state) {
    testing::Flrig flrig;
    if (!flrig.error().empty()) return state.SkipWithError(flrig.error().c_str());
    Flag f;
    auto opened = cat::FlrigLink::open("127.0.0.1", flrig.port(), f.waiter);
    if (!opened) return state.SkipWithError(opened.error().c_str());
    poll(state, *opened->rig);
}
BENCHMARK(BM_PollFlrig)->Unit(benchmark::kMillisecond);

// The stand-in is a shell script that starts one program per answer, so this measures mostly the stand-in.
void BM_PollOmniRigStandIn(benchmark::State& state) {
    testing::FakePowerShell ps;
    Flag f;
    auto opened = cat::OmniLink::start(1, ps.own_dir(), f.waiter);
    if (!opened) return state.SkipWithError(opened.error().c_str());
    poll(state, *opened->rig);
}
BENCHMARK(BM_PollOmniRigStandIn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
