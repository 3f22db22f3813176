#include <benchmark/benchmark.h>

#include "bench/sceneRun.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/ktWorld.h"

// The 20-row pyramid timed once it has come to rest: with sleeping allowed that is the cost of a world at
// rest, without it the cost of solving the full stack.

namespace {

constexpr int settleSteps = 600;
constexpr int timedSteps = 600;

void pyramidSettled(benchmark::State& state, bool allowSleep) {
    auto world = buildWorld(pyramidLayout(peerFriction), allowSleep);
    settle(*world, settleSteps);
    timeSteps(state, *world);
}

}  // namespace

BENCHMARK_CAPTURE(pyramidSettled, sleeping, true)->Name("Pyramid20/sleeping/settled")->Iterations(timedSteps)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pyramidSettled, awake, false)->Name("Pyramid20/awake/settled")->Iterations(timedSteps)
    ->Unit(benchmark::kMicrosecond);
