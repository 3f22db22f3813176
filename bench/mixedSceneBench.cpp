#include <benchmark/benchmark.h>

#include "bench/sceneRun.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/common/ktConstants.h"
#include "kinetra/ktWorld.h"

// 1000 shapes, close to the broad phase's proxy limit, poured over the pegs with sleeping allowed; the timed
// steps cover the pour (falling through the pegs, the pile forming and starting to sleep), so every proxy
// moves and pairs come and go.

namespace {

constexpr int pourSteps = 600;
static_assert(mixedShapeCount <= maxProxies);

void mixedScenePour(benchmark::State& state) {
    auto world = buildWorld(mixedLayout(mixedShapeCount, peerFriction), true);
    timeSteps(state, *world);
}

}  // namespace

BENCHMARK(mixedScenePour)->Name("Mixed1000/sleeping/pour")->Iterations(pourSteps)->Unit(benchmark::kMicrosecond);
