#include "bench/sceneRun.h"

#include "bench/worldCounters.h"
#include "kinetra/ktWorld.h"

void settle(ktWorld& world, int steps) {
    for (int i = 0; i < steps; ++i) {
        world.step(sceneTimeStep, sceneVelocityIterations, scenePositionIterations);
    }
}

void timeSteps(benchmark::State& state, ktWorld& world) {
    for (auto _ : state) {
        world.step(sceneTimeStep, sceneVelocityIterations, scenePositionIterations);
    }
    reportWorld(state, world);
}
