#include <benchmark/benchmark.h>

#include <memory>

#include "bench/sceneBodies.h"
#include "bench/sceneRun.h"
#include "kinetra/ktWorld.h"

// A 20-row pyramid of unit boxes (210 bodies) resting on a static ground, timed once it has come to rest:
// with sleeping allowed that is the cost of a world at rest, without it the cost of solving the full stack.

namespace {

constexpr int rows = 20;
constexpr float halfSize = 0.5f;
constexpr float columnSpacing = 1.05f;  // a small gap, so boxes of one row start without side contacts
constexpr int settleSteps = 600;
constexpr int timedSteps = 600;

std::unique_ptr<ktWorld> buildPyramid(bool allowSleep) {
    auto world = std::make_unique<ktWorld>(ktAABB{{-50.0f, -10.0f}, {50.0f, 50.0f}}, ktVec2{0.0f, -10.0f},
                                           allowSleep);
    addStatic(*world, {0.0f, -1.0f}, 0.0f, boxDef(0.0f, 40.0f, 1.0f));
    const ktPolyDef box = boxDef(1.0f, halfSize, halfSize);
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        for (int i = 0; i < count; ++i) {
            const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * columnSpacing;
            const float y = halfSize + static_cast<float>(row) * 2.0f * halfSize;
            addDynamic(*world, {x, y}, 0.0f, box);
        }
    }
    return world;
}

void pyramidSettled(benchmark::State& state, bool allowSleep) {
    auto world = buildPyramid(allowSleep);
    settle(*world, settleSteps);
    timeSteps(state, *world);
}

}  // namespace

BENCHMARK_CAPTURE(pyramidSettled, sleeping, true)->Name("Pyramid20/sleeping/settled")->Iterations(timedSteps)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pyramidSettled, awake, false)->Name("Pyramid20/awake/settled")->Iterations(timedSteps)
    ->Unit(benchmark::kMicrosecond);
