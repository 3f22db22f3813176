#pragma once

// A world with fluid particles the test owns: the particles outlive the world, as the engine requires.

#include <memory>
#include <vector>

#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "tests/engine/test_scene.h"

namespace fluidrig {

// Half the smoothing radius: boxes of neighbours overlap within the kernels' support.
constexpr float particleRadius = 0.1171875f;

struct FluidScene {
    explicit FluidScene(ktVec2 gravity = {0.0f, 0.0f}, float halfSize = 100.0f) : scene(gravity, halfSize) {}

    // Registered first, then given its proxy, so that neighbours know it under its id.
    ktFluidParticle* particle(ktVec2 position, float mass = 1.0f, float radius = particleRadius,
                              const ktShapeDef& material = ktShapeDef()) {
        ktFluidParticle* p = unregistered(position, mass, radius, material);
        world().addFluidParticle(p);
        p->createProxy(world().broadPhase.get(), ktTransform());
        return p;
    }

    // Known to no world: for tests that wire neighbours by hand.
    ktFluidParticle* unregistered(ktVec2 position, float mass = 1.0f, float radius = particleRadius,
                                  const ktShapeDef& material = ktShapeDef()) {
        owned.push_back(std::make_unique<ktFluidParticle>(material));
        ktFluidParticle* p = owned.back().get();
        p->position = position;
        p->previousPosition = position;
        p->radius = radius;
        p->setMass(mass);
        return p;
    }

    ktWorld& world() { return scene.world; }
    ktSPHSimulation& simulation() { return *scene.world.fluidSimulation; }

    void step(int count = 1, float dt = 1.0f / 60.0f) {
        for (int k = 0; k < count; ++k) {
            scene.world.step(dt, 3, 1);
        }
    }

    std::vector<std::unique_ptr<ktFluidParticle>> owned;  // declared first: destroyed after the world
    testscene::Scene scene;
};

}  // namespace fluidrig
