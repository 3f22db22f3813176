#pragma once

#include <benchmark/benchmark.h>

class ktWorld;

// Counters that explain what a step cost, read from the state the timed steps leave behind:
// bodies (the world's count, ground body included), awake (moving bodies neither asleep nor frozen),
// proxies, pairs, contacts and touching (contacts with a non-empty manifold, i.e. solver work).
void reportWorld(benchmark::State& state, const ktWorld& world);
