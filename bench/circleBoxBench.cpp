#include <benchmark/benchmark.h>

#include <memory>

#include "bench/sceneBodies.h"
#include "bench/sceneRun.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/ktWorld.h"

// 500 circles released from a grid into a static box, sleeping off. "drop" times the first steps after
// release (falling, first impacts, the pile forming); "settled" times the pile once it has formed.

namespace {

constexpr int columns = 25;
constexpr int circleRows = 20;
constexpr float radius = 0.5f;
constexpr float spacing = 1.1f;
constexpr float innerHalfWidth = 15.0f;
constexpr float wallHeight = 60.0f;
constexpr int dropSteps = 300;
constexpr int settleSteps = 600;
constexpr int timedSteps = 600;

std::unique_ptr<ktWorld> buildCircleBox() {
    auto world = std::make_unique<ktWorld>(ktAABB{{-30.0f, -10.0f}, {30.0f, 80.0f}}, ktVec2{0.0f, -10.0f}, false);
    addStatic(*world, {0.0f, -1.0f}, 0.0f, boxDef(0.0f, innerHalfWidth + 1.0f, 1.0f));
    addStatic(*world, {-innerHalfWidth - 1.0f, 0.5f * wallHeight}, 0.0f, boxDef(0.0f, 1.0f, 0.5f * wallHeight));
    addStatic(*world, {innerHalfWidth + 1.0f, 0.5f * wallHeight}, 0.0f, boxDef(0.0f, 1.0f, 0.5f * wallHeight));
    ktCircleDef circle(1.0f, radius);
    circle.friction = 0.3f;
    const float left = -0.5f * spacing * static_cast<float>(columns - 1);
    for (int row = 0; row < circleRows; ++row) {
        // Odd rows are shifted so that the circles do not fall in exact columns.
        const float shift = (row % 2 == 0) ? 0.0f : 0.25f * spacing;
        for (int column = 0; column < columns; ++column) {
            const float x = left + shift + static_cast<float>(column) * spacing;
            const float y = 1.0f + static_cast<float>(row) * spacing;
            addDynamic(*world, {x, y}, 0.0f, circle);
        }
    }
    return world;
}

void circleBox(benchmark::State& state, int warmUpSteps) {
    auto world = buildCircleBox();
    settle(*world, warmUpSteps);
    timeSteps(state, *world);
}

}  // namespace

BENCHMARK_CAPTURE(circleBox, drop, 0)->Name("CircleBox500/awake/drop")->Iterations(dropSteps)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(circleBox, settled, settleSteps)->Name("CircleBox500/awake/settled")->Iterations(timedSteps)
    ->Unit(benchmark::kMicrosecond);
