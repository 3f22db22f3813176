#pragma once

#include <benchmark/benchmark.h>

class ktWorld;

// Every engine scene steps at 60 Hz with the solver iterations a physics-heavy client would choose
// (the game's own 3 and 1 are measured by the match benchmarks).
inline constexpr float sceneTimeStep = 1.0f / 60.0f;
inline constexpr int sceneVelocityIterations = 10;
inline constexpr int scenePositionIterations = 8;

// Untimed warm-up.
void settle(ktWorld& world, int steps);

// One world step per benchmark iteration, then the counters of the state reached and allocs/step.
void timeSteps(benchmark::State& state, ktWorld& world);
