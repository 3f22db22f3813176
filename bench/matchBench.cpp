#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/allocationCounter.h"
#include "bench/worldCounters.h"
#include "kinetra/ktWorld.h"
#include "starjoust/ai/ai.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/melee/melee.h"

// The game's own match (two ships, the planet, 12 asteroids, one attractor per ship, no sleeping), built
// without a window from a fixed seed and played for 10 s before timing, so that the opening burst of the
// asteroid field is over. Nobody presses a key: the keyboard-flown ship only falls and bounces.

namespace {

using starjoust::Melee;

constexpr uint32_t fieldSeed = 12345u;
constexpr int warmUpFrames = 600;
constexpr int timedFrames = 3600;

void frameWithoutDrawing(Melee& melee) {
    melee.steerAndStep();
    melee.updateShips();
}

std::unique_ptr<Melee> warmMatch() {
    starjoust::seedRandom(fieldSeed);
    auto melee = std::make_unique<Melee>(Melee::WithoutWindow{});
    for (int i = 0; i < warmUpFrames; ++i) {
        frameWithoutDrawing(*melee);
    }
    return melee;
}

// One timed frame per iteration: the opponent, the world step and every object's update, in frame order.
void matchFrame(benchmark::State& state) {
    auto match = warmMatch();
    Melee& melee = *match;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const AllocationScope counting(allocations);
        frameWithoutDrawing(melee);
    }
    reportWorld(state, *melee.world);
    reportAllocations(state, allocations);
}

// The same frames, of which only the world step is timed.
void matchWorldStep(benchmark::State& state) {
    auto match = warmMatch();
    Melee& melee = *match;
    uint64_t allocations = 0;
    for (auto _ : state) {
        melee.ai->update(melee.humanShip);
        const auto start = std::chrono::steady_clock::now();
        {
            const AllocationScope counting(allocations);
            melee.world->step(melee.timeStep, melee.settings.velocityIterations, melee.settings.positionIterations);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        melee.updateShips();
    }
    reportWorld(state, *melee.world);
    reportAllocations(state, allocations);
}

}  // namespace

BENCHMARK(matchWorldStep)->Name("Match/worldStep/warm10s")->Iterations(timedFrames)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(matchFrame)->Name("Match/frameWithoutDrawing/warm10s")->Iterations(timedFrames)
    ->Unit(benchmark::kMicrosecond);
