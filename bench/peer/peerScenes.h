#pragma once

#include <vector>

#include "bench/peer/alternatingTimer.h"
#include "bench/scenes/sceneLayout.h"

class ktWorld;

// The comparison's settings: dt 1/60, kinetra with 10 velocity and 4 position iterations, Chipmunk
// with 10 iterations, blocks of 10 steps, 600 steps per scene.
inline constexpr float peerTimeStep = 1.0f / 60.0f;
inline constexpr int peerVelocityIterations = 10;
inline constexpr int peerPositionIterations = 4;
inline constexpr int chipmunkIterations = 10;
inline constexpr int peerBlockSteps = 10;
inline constexpr int peerSceneSteps = 600;

struct PeerScene {
    const char* name;
    SceneLayout layout;
};

// The 210-box pyramid, 500 circles in a box and the 1000 mixed shapes.
std::vector<PeerScene> peerScenes();

// Steps world (built from layout) and Chipmunk's copy of layout side by side.
AlternatingTimes compareWithChipmunk(ktWorld& world, const SceneLayout& layout, int steps);
