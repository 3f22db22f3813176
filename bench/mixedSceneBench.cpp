#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "bench/sceneBodies.h"
#include "bench/sceneRun.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/common/ktConstants.h"
#include "kinetra/ktWorld.h"

// 1000 shapes, close to the broad phase's 1024 proxies: 27 static (a ground, two walls, three rows of
// pegs) and 973 dynamic circles, boxes, triangles, pentagons and hexagons of random size, poured from a
// grid over the pegs. Sleeping allowed; the timed steps cover the pour (falling through the pegs, the pile
// forming and starting to sleep), so every proxy moves and pairs come and go.

namespace {

constexpr int shapeCount = 1000;
constexpr int pegRows = 3;
constexpr int pegsPerRow = 8;
constexpr int staticCount = 3 + pegRows * pegsPerRow;
constexpr int gridColumns = 40;
constexpr float gridSpacing = 1.9f;
constexpr float gridBottom = 20.0f;
constexpr float innerHalfWidth = 40.0f;
constexpr float wallHeight = 100.0f;
constexpr int pourSteps = 600;
static_assert(shapeCount <= maxProxies);

// A fixed seed; the generator's output is mapped to floats by hand so that the scene does not depend on how
// a standard library implements its distributions.
class SceneRandom {
public:
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(engine() >> 8) * 0x1p-24f; }
    uint32_t below(uint32_t n) { return engine() % n; }

private:
    std::mt19937 engine{20240601u};
};

void addStatics(ktWorld& world) {
    addStatic(world, {0.0f, -1.0f}, 0.0f, boxDef(0.0f, innerHalfWidth + 1.0f, 1.0f));
    addStatic(world, {-innerHalfWidth - 1.0f, 0.5f * wallHeight}, 0.0f, boxDef(0.0f, 1.0f, 0.5f * wallHeight));
    addStatic(world, {innerHalfWidth + 1.0f, 0.5f * wallHeight}, 0.0f, boxDef(0.0f, 1.0f, 0.5f * wallHeight));
    const ktCircleDef peg(0.0f, 0.8f);
    const ktPolyDef block = boxDef(0.0f, 0.6f, 0.6f);
    const float pegSpacing = 2.0f * innerHalfWidth / pegsPerRow;
    for (int row = 0; row < pegRows; ++row) {
        const float shift = (row % 2 == 0) ? 0.25f : 0.75f;
        for (int i = 0; i < pegsPerRow; ++i) {
            const ktVec2 p{-innerHalfWidth + (static_cast<float>(i) + shift) * pegSpacing,
                           6.0f + 4.0f * static_cast<float>(row)};
            if ((row + i) % 2 == 0) {
                addStatic(world, p, 0.0f, peg);
            } else {
                addStatic(world, p, 0.785398163f, block);  // a diamond
            }
        }
    }
}

void addFallingShape(ktWorld& world, ktVec2 position, SceneRandom& random) {
    constexpr int polygonSides[] = {3, 5, 6};
    const float size = random.uniform(0.3f, 0.6f);
    const float angle = random.uniform(-3.14159265f, 3.14159265f);
    const uint32_t kind = random.below(5);
    if (kind == 0) {
        addDynamic(world, position, angle, ktCircleDef(1.0f, size));
    } else if (kind == 1) {
        addDynamic(world, position, angle, boxDef(1.0f, size, random.uniform(0.3f, 0.6f)));
    } else {
        addDynamic(world, position, angle, regularPolygonDef(1.0f, polygonSides[kind - 2], size));
    }
}

std::unique_ptr<ktWorld> buildMixedScene() {
    auto world = std::make_unique<ktWorld>(ktAABB{{-60.0f, -10.0f}, {60.0f, 120.0f}}, ktVec2{0.0f, -10.0f}, true);
    addStatics(*world);
    SceneRandom random;
    const float left = -0.5f * gridSpacing * static_cast<float>(gridColumns - 1);
    for (int i = 0; i < shapeCount - staticCount; ++i) {
        const ktVec2 p{left + static_cast<float>(i % gridColumns) * gridSpacing,
                       gridBottom + static_cast<float>(i / gridColumns) * gridSpacing};
        addFallingShape(*world, p, random);
    }
    return world;
}

void mixedScenePour(benchmark::State& state) {
    auto world = buildMixedScene();
    timeSteps(state, *world);
}

}  // namespace

BENCHMARK(mixedScenePour)->Name("Mixed1000/sleeping/pour")->Iterations(pourSteps)->Unit(benchmark::kMicrosecond);
