#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench/sceneRun.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

// The broad phase alone, on the boxes a real scene's shapes pass through: a world runs the scene once
// and every proxy's box is recorded after each step; a broad phase of its own then replays them,
// forwards and back so that the motion stays continuous (per step every proxy moved, then one commit);
// "step" is the time per replayed step. The world's own step would hide the broad phase among the solver's
// cache traffic; this times only proxy moves and pair commits.

namespace {

constexpr int recordedSteps = 200;

class NullPairs : public ktPairCallback {
public:
    void* pairAdded(void*, void*) override { return nullptr; }
    void pairRemoved(void*, void*, void*) override {}
};

using Frame = std::vector<ktAABB>;

// The box each shape's proxy holds (swept from the step's start to its end, as the world moved it),
// or the shape's own box where it has no proxy.
ktAABB proxyBox(const ktBroadPhase& broadPhase, const ktShape& shape, const ktTransform& transform) {
    ktAABB box;
    if (shape.proxyId == nullProxy) {
        shape.computeAABB(box, transform);
        return box;
    }
    const ktBoundValues& v = broadPhase.proxyPool[shape.proxyId].values;
    const ktVec2 origin = broadPhase.worldAABB.lower;
    const ktVec2 q = broadPhase.quantizationFactor;
    box.lower = origin + ktVec2(static_cast<float>(v.lowerValues[0]) / q.x, static_cast<float>(v.lowerValues[1]) / q.y);
    box.upper = origin + ktVec2(static_cast<float>(v.upperValues[0]) / q.x, static_cast<float>(v.upperValues[1]) / q.y);
    return box;
}

Frame shapeBoxes(const ktWorld& world) {
    Frame boxes;
    for (const ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        for (const ktShape* s = b->shapeList; s != nullptr; s = s->next) {
            boxes.push_back(proxyBox(*world.broadPhase, *s, b->transform));
        }
    }
    return boxes;
}

// The boxes of recordedSteps steps of the layout, recorded once per process: the pile takes seconds.
const std::vector<Frame>& recording(const SceneLayout& layout, int capacity) {
    static std::map<const SceneLayout*, std::vector<Frame>> recordings;
    std::vector<Frame>& frames = recordings[&layout];
    if (frames.empty()) {
        auto world = buildWorld(layout, false, capacity, 16 * capacity);
        for (int i = 0; i < recordedSteps; ++i) {
            world->step(sceneTimeStep, sceneVelocityIterations, scenePositionIterations);
            frames.push_back(shapeBoxes(*world));
        }
    }
    return frames;
}

void replay(benchmark::State& state, const SceneLayout& layout, int capacity) {
    const std::vector<Frame>& frames = recording(layout, capacity);

    NullPairs pairs;
    ktBroadPhase broadPhase(layout.bounds, &pairs, capacity, 16 * capacity);
    std::vector<int> ids;
    for (const ktAABB& box : frames.front()) {
        ids.push_back(broadPhase.createProxy(box, nullptr));
    }
    // Every iteration replays the whole recording forwards and back, so that runs of any length
    // time the same work.
    for (auto _ : state) {
        for (int k = 0; k < 2 * recordedSteps; ++k) {
            const Frame& boxes = frames[k < recordedSteps ? k : 2 * recordedSteps - 1 - k];
            for (size_t i = 0; i < ids.size(); ++i) {
                broadPhase.moveProxy(ids[i], boxes[i]);
            }
            broadPhase.commit();
        }
    }
    state.counters["step"] = benchmark::Counter(static_cast<double>(2 * recordedSteps) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pairs"] = broadPhase.pairManager.pairCount;
}

const SceneLayout circles = circleBoxLayout(peerFriction);
const SceneLayout mixed = mixedLayout(mixedShapeCount, peerFriction);
const SceneLayout pile = pileLayout();

}  // namespace

BENCHMARK_CAPTURE(replay, circles, circles, maxProxies)->Name("BroadPhase/circles500")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, mixed, mixed, maxProxies)
    ->Name("BroadPhase/mixed1000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, pile, pile, 16384)->Name("BroadPhase/pile10000")->Unit(benchmark::kMillisecond);
