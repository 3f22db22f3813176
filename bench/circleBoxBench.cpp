#include <benchmark/benchmark.h>

#include "bench/sceneRun.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/ktWorld.h"

// 500 circles released into a static box, sleeping off. "drop" times the first steps after release
// (falling, first impacts, the pile forming); "settled" times the pile once it has formed.

namespace {

constexpr int dropSteps = 300;
constexpr int settleSteps = 600;
constexpr int timedSteps = 600;

void circleBox(benchmark::State& state, int warmUpSteps) {
    auto world = buildWorld(circleBoxLayout(peerFriction), false);
    settle(*world, warmUpSteps);
    timeSteps(state, *world);
}

}  // namespace

BENCHMARK_CAPTURE(circleBox, drop, 0)->Name("CircleBox500/awake/drop")->Iterations(dropSteps)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(circleBox, settled, settleSteps)->Name("CircleBox500/awake/settled")->Iterations(timedSteps)
    ->Unit(benchmark::kMicrosecond);
