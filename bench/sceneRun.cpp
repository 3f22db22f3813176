/*
 * Steps a world with the shared scene constants, first unmeasured and then inside the benchmark
 * loop, so both phases advance the simulation in the same way.
 */
#include "bench/sceneRun.h"

#include "bench/allocationCounter.h"
#include "bench/worldCounters.h"
#include "kinetra/ktWorld.h"

void settle(ktWorld& world, int steps) {
    for (int i = 0; i < steps; ++i) {
        world.step(sceneTimeStep, sceneVelocityIterations, scenePositionIterations);
    }
}

void timeSteps(benchmark::State& state, ktWorld& world) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Opened inside the loop so that its scope spans the step alone.
        const AllocationScope counting(allocations);
        world.step(sceneTimeStep, sceneVelocityIterations, scenePositionIterations);
    }
    reportWorld(state, world);
    reportAllocations(state, allocations);
}
