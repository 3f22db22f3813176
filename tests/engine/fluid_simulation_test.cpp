/*
 * Drives the SPH fluid simulation directly through update, without stepping a world, so that
 * density, pressure, viscosity and relaxation can be checked on one or two particles. HandWired
 * registers particles on a simulation of its own and links them as neighbours; one update then
 * computes the forces and moves the particles, and the tests read the results back from them.
 * Registration has to come before linking, because addParticle assigns the id that keys the
 * neighbour map. The remaining tests cover how ids are handed out and how particles are removed.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "tests/engine/fluid_rig.h"

using fluidrig::FluidScene;

namespace {

// The smoothing radius, twice the rig's particleRadius.
constexpr float h = 0.234375f;
// The distance to which relaxation parts a close pair, h / 2.
constexpr float threshold = 0.1171875f;

// Zero maps to 0, so a vanishing pressure or force fails a case that expects either sign.
float signOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

ktTimeStep stepOf(float dt) {
    ktTimeStep step;
    step.dt = dt;
    // A zero step gets a zero inverse instead of a division by zero; the relaxation test runs
    // update with dt = 0.
    step.invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    return step;
}

// Particles wired as neighbours by hand on a simulation of their own; they have no proxies.
struct HandWired : FluidScene {
    ktFluidParticle* add(ktVec2 position, float mass = 1.0f) {
        ktFluidParticle* p = unregistered(position, mass);
        sim.addParticle(p);
        // The list already holds p, so p also becomes its own neighbour. The map is keyed by id,
        // so the second call for that pair leaves a single entry.
        for (ktFluidParticle* other : sim.particles) {
            p->addNeighbour(other);
            other->addNeighbour(p);
        }
        return p;
    }

    // Initialised after the FluidScene base, whose world it points to, and destroyed before it.
    ktSPHSimulation sim{&world()};
};

TEST(FluidSimulation, StartsWithTheFluidParameters) {
    FluidScene s;
    ktSPHSimulation sim(&s.world());
    EXPECT_EQ(sim.smoothingRadius, h);
    EXPECT_EQ(sim.viscosity, 0.002f);
    EXPECT_EQ(sim.poly6Kernel.h, h);
    EXPECT_EQ(sim.spikyKernel.h, h);
    EXPECT_EQ(sim.viscosityKernel.h, h);
    EXPECT_EQ(sim.world, &s.world());
    EXPECT_EQ(sim.particleCount(), 0);
}

TEST(FluidSimulation, LoneParticleHasItsSelfDensityAndFallsFreely) {
    HandWired s;
    ktFluidParticle* p = s.add({1.0f, 2.0f}, 0.5f);
    ASSERT_EQ(p->neighbours.size(), 1u) << "its own neighbour";

    const float dt = 0.05f;
    s.sim.update({0.0f, -10.0f}, stepOf(dt));
    EXPECT_EQ(p->density, 0.5f * s.sim.poly6Kernel.value(ktVec2(0.0f, 0.0f)));
    // Pressure is zero at a density of 100 and changes by 0.1 per unit of density, so a thin fluid
    // has negative pressure.
    EXPECT_FLOAT_EQ(p->pressure, (p->density - 100.0f) * 0.1f);
    EXPECT_EQ(p->force, ktVec2(0.0f, 0.0f)) << "no pair acts with itself";
    EXPECT_EQ(p->position.x, 1.0f);
    // From rest, one step moves the particle by the whole g * dt * dt = 10 * 0.0025 = 0.025, not
    // half of it, to y = 1.975.
    EXPECT_FLOAT_EQ(p->position.y, 2.0f - 10.0f * dt * dt) << "the self entry's relaxation cancels";
    EXPECT_FLOAT_EQ(p->previousPosition.y, 2.0f);
}

TEST(FluidSimulation, IdsAreRegistrationCountsAndSurviveRemoval) {
    HandWired s;
    ktFluidParticle* a = s.add({0.0f, 0.0f});
    ktFluidParticle* b = s.add({0.0f, 0.0f});
    ktFluidParticle* c = s.add({0.0f, 0.0f});
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(b->id, 1);
    EXPECT_EQ(c->id, 2);
    EXPECT_EQ(c->neighbours.at(2), c);

    s.sim.removeParticle(b);
    EXPECT_EQ(s.sim.particles, (std::vector<ktFluidParticle*>{a, c}));
    EXPECT_EQ(c->id, 2);
    // Registered without HandWired's add: linking by id would make this particle collide with c,
    // since both carry id 2.
    ktFluidParticle* d = s.unregistered({0.0f, 0.0f});
    s.sim.addParticle(d);
    EXPECT_EQ(d->id, 2) << "the new count, though c still has it";
    EXPECT_EQ(s.sim.getParticles().size(), 3u);
}

TEST(FluidSimulation, IdsWrapAtSixteenBits) {
    FluidScene s;
    ktSPHSimulation sim(&s.world());
    ktFluidParticle* filler = s.unregistered({0.0f, 0.0f});
    // Registering one particle repeatedly raises the count to 2^16 without allocating that many;
    // the next id, 65536, then wraps to 0.
    for (int k = 0; k < 65536; ++k) {
        sim.addParticle(filler);
    }
    ktFluidParticle* next = s.unregistered({0.0f, 0.0f});
    sim.addParticle(next);
    EXPECT_EQ(next->id, 0);
    sim.removeParticle(filler);
    EXPECT_EQ(sim.particles, (std::vector<ktFluidParticle*>{next})) << "every occurrence goes";
}

struct PressureCase {
    const char* name;
    float mass;
    float sign;  // of the force on the right particle along +x
};

void PrintTo(const PressureCase& c, std::ostream* os) { *os << c.name; }

class FluidSimulationPressure : public ::testing::TestWithParam<PressureCase> {};

// Above the rest density the pressure is positive and pushes the pair apart; below it pulls them together.
TEST_P(FluidSimulationPressure, ActsEquallyAndOppositelyAlongTheLine) {
    HandWired s;
    ktFluidParticle* left = s.add({0.0f, 0.0f}, GetParam().mass);
    // At 0.15 the pair is inside the smoothing radius, so the kernels act, but beyond the
    // relaxation distance. Halving the mass halves the density, which is what takes it from above
    // 100 to below.
    ktFluidParticle* right = s.add({0.15f, 0.0f}, GetParam().mass);
    s.sim.update({0.0f, 0.0f}, stepOf(1.0f / 60.0f));

    EXPECT_EQ(signOf(left->pressure), GetParam().sign);
    EXPECT_EQ(signOf(right->force.x), GetParam().sign);
    EXPECT_EQ(right->force.y, 0.0f);
    EXPECT_FLOAT_EQ(left->force.x, -right->force.x);
    EXPECT_EQ(left->force.y, 0.0f);
}

// No name generator is given, so the spaces in these names are harmless; they are only printed
// through PrintTo.
INSTANTIATE_TEST_SUITE_P(Fluid, FluidSimulationPressure,
                         ::testing::Values(PressureCase{"dense repels", 1.0f, 1.0f},
                                           PressureCase{"sparse attracts", 0.5f, -1.0f}));

TEST(FluidSimulation, ViscosityDampsRelativeMotion) {
    HandWired s;
    ktFluidParticle* up = s.add({0.0f, 0.0f});
    ktFluidParticle* down = s.add({0.15f, 0.0f});
    // The pair lies along x, so pressure has no y component and any force in y comes from
    // viscosity.
    up->velocity = {0.0f, 1.0f};
    down->velocity = {0.0f, -1.0f};
    s.sim.update({0.0f, 0.0f}, stepOf(1.0f / 60.0f));
    EXPECT_LT(up->force.y, 0.0f);
    EXPECT_GT(down->force.y, 0.0f);
    EXPECT_FLOAT_EQ(up->force.y, -down->force.y);
}

// A pair acts when the particle visited holds the higher id and its neighbour has a density.
TEST(FluidSimulation, NeighbourWithoutDensityGivesNoForce) {
    struct Case {
        bool masslessFirst;
        bool forces;
    };
    // The second particle has the higher id, so the pair is handled from its side. With the first
    // massless, its neighbour has no density and neither particle gets a force; with the second
    // massless, its neighbour has one and both do.
    for (Case c : {Case{true, false}, Case{false, true}}) {
        HandWired s;
        ktFluidParticle* first = s.add({0.0f, 0.0f}, c.masslessFirst ? 0.0f : 1.0f);
        ktFluidParticle* second = s.add({0.15f, 0.0f}, c.masslessFirst ? 1.0f : 0.0f);
        s.sim.update({0.0f, 0.0f}, stepOf(1.0f / 60.0f));
        EXPECT_EQ(first->force.x != 0.0f, c.forces) << "massless first: " << c.masslessFirst;
        EXPECT_EQ(second->force.x != 0.0f, c.forces) << "massless first: " << c.masslessFirst;
    }
}

// With dt = 0 nothing integrates, so only the relaxation moves the particles.
TEST(FluidSimulation, RelaxationPartsClosePairsToHalfTheSmoothingRadius) {
    struct Case {
        ktVec2 a;
        ktVec2 b;
        ktVec2 direction;  // from a to b afterwards
    };
    const ktVec2 up(0.0f, 1.0f);
    // The first pair is 0.05 apart, so each particle moves (0.1171875 - 0.05) / 2, about 0.0336,
    // along the line between them. The second pair coincides and has no direction of its own; b is
    // expected to end straight below a.
    for (Case c : {Case{{0.0f, 0.0f}, {0.03f, 0.04f}, {0.6f, 0.8f}}, Case{{1.0f, 1.0f}, {1.0f, 1.0f}, -1.0f * up}}) {
        HandWired s;
        ktFluidParticle* a = s.add(c.a);
        ktFluidParticle* b = s.add(c.b);
        ktVec2 middle = 0.5f * (c.a + c.b);
        s.sim.update({0.0f, 0.0f}, stepOf(0.0f));

        ktVec2 d = b->position - a->position;
        EXPECT_NEAR(length(d), threshold, 1e-5f);
        // The direction has unit length, so this projection equals the full distance only if d
        // points exactly that way.
        EXPECT_NEAR(dot(d, c.direction), threshold, 1e-5f);
        ktVec2 m = 0.5f * (a->position + b->position);
        EXPECT_NEAR(m.x, middle.x, 1e-6f);
        EXPECT_NEAR(m.y, middle.y, 1e-6f);
        EXPECT_EQ(a->position, a->previousPosition) << "the Verlet velocity stays zero";
        EXPECT_EQ(b->position, b->previousPosition);
    }
}

TEST(FluidSimulation, ClearForcesZeroesEveryParticle) {
    HandWired s;
    ktFluidParticle* a = s.add({0.0f, 0.0f});
    ktFluidParticle* b = s.add({0.1f, 0.0f});
    s.sim.update({0.0f, 0.0f}, stepOf(1.0f / 60.0f));
    // Checked first, as clearing forces that were already zero would prove nothing.
    ASSERT_NE(a->force, ktVec2(0.0f, 0.0f));
    s.sim.clearForces();
    EXPECT_EQ(a->force, ktVec2(0.0f, 0.0f));
    EXPECT_EQ(b->force, ktVec2(0.0f, 0.0f));
}

}  // namespace
