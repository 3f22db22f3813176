#pragma once

#include <cstdint>
#include <memory>

#include "bench/scenes/sceneLayout.h"
#include "kinetra/common/ktConstants.h"

class ktWorld;

// The layout's bodies created in order. Moving bodies have allowFreeze cleared: left set it would also
// mark them as bullets with fixed rotation. The capacities are the world's (the defaults by default).
std::unique_ptr<ktWorld> buildWorld(const SceneLayout& layout, bool allowSleep, int proxyCapacity = maxProxies,
                                    int pairCapacity = maxPairs);

// A hash of the bit patterns of every body's position, angle and velocities, in body-list order: equal
// hashes mean bit-identical simulations.
uint64_t worldStateHash(const ktWorld& world);
