#pragma once

#include <cstdint>
#include <memory>

#include "bench/scenes/sceneLayout.h"

class ktWorld;

// The layout's bodies created in order. Moving bodies have allowFreeze cleared: left set it would also
// mark them as bullets with fixed rotation.
std::unique_ptr<ktWorld> buildWorld(const SceneLayout& layout, bool allowSleep);

// A hash of the bit patterns of every body's position, angle and velocities, in body-list order: equal
// hashes mean bit-identical simulations.
uint64_t worldStateHash(const ktWorld& world);
