#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/sceneRun.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

// The narrow phase alone, on the pairs and placements a real scene goes through: a world runs the scene
// and after each step every body's transform and every polygon contact's shape pair are recorded; the
// replay then writes each frame's transforms into the bodies and collides that frame's pairs, so the
// polygons' world caches refresh as in a step. "step" is the time per replayed frame. In a world step
// the narrow phase shares the caches with the solver; this times only the collision routines.

namespace {

constexpr int recordedSteps = 200;
constexpr int skippedSteps = 100;  // the pour's first second has few contacts

struct Pair {
    const ktShape* shape1;
    const ktShape* shape2;
};

struct Frame {
    std::vector<ktTransform> transforms;  // in body-list order
    std::vector<Pair> pairs;              // polygon-polygon and polygon-circle, in contact-list order
};

Frame record(const ktWorld& world) {
    Frame frame;
    for (const ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        frame.transforms.push_back(b->transform);
    }
    for (const ktContact* c = world.contactList; c != nullptr; c = c->next) {
        if (c->shape1->type == ktShapeType::polygon &&
            (c->shape2->type == ktShapeType::polygon || c->shape2->type == ktShapeType::circle)) {
            frame.pairs.push_back({c->shape1, c->shape2});
        }
    }
    return frame;
}

void replay(benchmark::State& state, const SceneLayout& layout) {
    auto world = buildWorld(layout, false);
    settle(*world, skippedSteps);
    std::vector<Frame> frames;
    size_t mostPairs = 0;
    for (int i = 0; i < recordedSteps; ++i) {
        world->step(sceneTimeStep, sceneVelocityIterations, scenePositionIterations);
        frames.push_back(record(*world));
        mostPairs = std::max(mostPairs, frames.back().pairs.size());
    }
    std::vector<ktBody*> bodies;
    for (ktBody* b = world->bodyList; b != nullptr; b = b->next) {
        bodies.push_back(b);
    }

    std::vector<ktManifold> manifolds(mostPairs);
    int points = 0;
    for (auto _ : state) {
        for (const Frame& frame : frames) {
            for (size_t i = 0; i < bodies.size(); ++i) {
                bodies[i]->transform = frame.transforms[i];
            }
            for (size_t k = 0; k < frame.pairs.size(); ++k) {
                const Pair& p = frame.pairs[k];
                const auto* polygon = static_cast<const ktPolygon*>(p.shape1);
                if (p.shape2->type == ktShapeType::polygon) {
                    collidePolygons(manifolds[k], polygon, static_cast<const ktPolygon*>(p.shape2));
                } else {
                    collidePolygonAndCircle(manifolds[k], polygon, static_cast<const ktCircle*>(p.shape2));
                }
                points += manifolds[k].pointCount;
            }
        }
    }
    benchmark::DoNotOptimize(points);
    state.counters["step"] = benchmark::Counter(static_cast<double>(recordedSteps) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const Frame& last = frames.back();
    int touching = 0;
    for (size_t k = 0; k < last.pairs.size(); ++k) {
        touching += manifolds[k].pointCount > 0 ? 1 : 0;
    }
    state.counters["pairs"] = static_cast<double>(last.pairs.size());
    state.counters["touching"] = touching;
}

}  // namespace

BENCHMARK_CAPTURE(replay, pyramid, pyramidLayout(peerFriction))->Name("NarrowPhase/pyramid")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, mixed, mixedLayout(mixedShapeCount, peerFriction))->Name("NarrowPhase/mixed1000")
    ->Unit(benchmark::kMillisecond);
