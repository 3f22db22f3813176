/*
 * Exercises a single fluid particle without a world: its answers to the general shape queries, its
 * mass and pressure, its integration step, its collision response and its neighbour map. Motion is
 * stored as the difference between position and previousPosition, so integration and collision
 * both work through that pair. The tests therefore set or read the two together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "kinetra/collision/shapes/ktFluidParticle.h"

namespace {

// Shapes are not copyable: fill one in place.
struct Placed : ktFluidParticle {
    // Equal positions mean the particle starts at rest. Radius and mass must be filled in because
    // a new particle holds NaN in them, which would spread into any box or step computed from it.
    explicit Placed(ktVec2 at, float size = 0.25f) {
        position = at;
        previousPosition = at;
        radius = size;
        setMass(1.0f);
    }
};

TEST(FluidParticle, IsAPointShapeWhoseBoxIgnoresEveryTransform) {
    Placed p({3.0f, -2.0f});
    EXPECT_EQ(p.type, ktShapeType::fluidParticle);
    EXPECT_EQ(p.body, nullptr);
    EXPECT_EQ(p.proxyId, nullProxy);

    // A shift and a turn that would visibly move the box if they were applied. The expected box is
    // just position ± radius: 3 ± 0.25 and -2 ± 0.25.
    ktTransform moved({10.0f, 5.0f}, ktMat2x2::fromAngle(1.0f));
    ktAABB box;
    p.computeAABB(box, moved);
    EXPECT_EQ(box.lower, ktVec2(2.75f, -2.25f));
    EXPECT_EQ(box.upper, ktVec2(3.25f, -1.75f));
    ktAABB swept;
    p.computeSweptAABB(swept, ktTransform(), moved);
    EXPECT_EQ(swept.lower, box.lower);
    EXPECT_EQ(swept.upper, box.upper);

    EXPECT_FALSE(p.testPoint(ktTransform(), p.position));
    float lambda = 7.0f;
    ktVec2 normal(8.0f, 9.0f);
    // The segment runs straight through the particle's centre and still misses; the odd starting
    // values of lambda and normal would reveal a write.
    ktSegment through{{0.0f, -2.0f}, {6.0f, -2.0f}};
    EXPECT_EQ(p.testSegment(ktTransform(), lambda, normal, through, 1.0f), ktSegmentCollide::miss);
    EXPECT_EQ(lambda, 7.0f) << "nothing written";
    EXPECT_EQ(normal, ktVec2(8.0f, 9.0f));

    EXPECT_EQ(p.worldCenter(), p.position);
    EXPECT_EQ(p.support(moved, {1.0f, 0.0f}), ktVec2(0.0f, 0.0f));
    ktMassData md;
    md.mass = 4.0f;
    p.computeMass(md);
    EXPECT_EQ(md.mass, 4.0f) << "left as passed";
}

TEST(FluidParticle, StartsWithUnsetScalarsAndDefaultMaterial) {
    ktFluidParticle p;
    // NaN compares unequal to itself, so these checks need isnan rather than an equality.
    EXPECT_TRUE(std::isnan(p.mass));
    EXPECT_TRUE(std::isnan(p.invMass));
    EXPECT_TRUE(std::isnan(p.density));
    EXPECT_TRUE(std::isnan(p.pressure));
    EXPECT_TRUE(std::isnan(p.radius));
    EXPECT_EQ(p.id, 0);
    EXPECT_TRUE(p.neighbours.empty());
    EXPECT_EQ(p.friction, 1.0f);
    EXPECT_EQ(p.restitution, 0.0f);
}

TEST(FluidParticle, InverseMassIsZeroForMassesThatAreNotPositive) {
    struct Case {
        float mass;
        float invMass;
    };
    // The mass is stored as given, even -3, but its inverse becomes 0, so forces cannot divide by
    // zero or push the particle backwards.
    for (Case c : {Case{2.0f, 0.5f}, Case{0.25f, 4.0f}, Case{0.0f, 0.0f}, Case{-3.0f, 0.0f}}) {
        ktFluidParticle p;
        p.setMass(c.mass);
        EXPECT_EQ(p.mass, c.mass);
        EXPECT_EQ(p.invMass, c.invMass) << "mass " << c.mass;
    }
}

TEST(FluidParticle, PressureIsPositiveAboveTheRestDensityAndNegativeBelow) {
    struct Case {
        float density;
        float pressure;
    };
    // The figures fit 0.1 · (density − 100): 150 gives 5 and 40 gives -6. Negative pressure is
    // kept, not clamped to zero.
    for (Case c : {Case{150.0f, 5.0f}, Case{100.0f, 0.0f}, Case{40.0f, -6.0f}}) {
        ktFluidParticle p;
        p.density = c.density;
        p.computePressure();
        EXPECT_FLOAT_EQ(p.pressure, c.pressure) << "density " << c.density;
    }
}

// Sets dt and its inverse together, since the two must agree.
ktTimeStep stepOf(float dt) {
    ktTimeStep step;
    step.dt = dt;
    step.invDt = 1.0f / dt;
    return step;
}

// Verlet from rest: x1 = x0 + g dt², then x(n+1) = x(n) + 0.99 (x(n) − x(n−1)) + g dt².
TEST(FluidParticle, FallsByDampedVerletIntegration) {
    const ktVec2 g(0.0f, -10.0f);
    const ktTimeStep step = stepOf(0.1f);
    Placed p({0.0f, 5.0f});

    p.integrate(step, g);
    EXPECT_FLOAT_EQ(p.position.y, 5.0f - 0.1f);
    EXPECT_EQ(p.previousPosition, ktVec2(0.0f, 5.0f));
    EXPECT_NEAR(p.velocity.y, -1.0f, 1e-5f);

    // A reference run in double precision, started from the state after the first step. Gravity
    // adds -10 · 0.1² = -0.1 per step, so the first pass gives 4.9 + 0.99 · (-0.1) - 0.1 = 4.701.
    // The damping could not show in the first step, which began without motion.
    double previous = 5.0;
    double current = 5.0 - 0.1;
    for (int k = 0; k < 20; ++k) {
        p.integrate(step, g);
        double next = current + 0.99 * (current - previous) - 0.1;
        previous = current;
        current = next;
    }
    EXPECT_NEAR(p.position.y, current, 1e-4);
    EXPECT_NEAR(p.velocity.y, (current - previous) / 0.1, 1e-3);
    EXPECT_EQ(p.position.x, 0.0f);
}

TEST(FluidParticle, ForceAcceleratesByTheInverseMassAndIsKept) {
    Placed p({0.0f, 0.0f});
    p.setMass(4.0f);
    p.addForce({8.0f, 0.0f});
    p.addForce({0.0f, -4.0f});
    // The acceleration is (8, -4) / 4 = (2, -1), and one step from rest moves the particle by that
    // times dt² = 0.25.
    p.integrate(stepOf(0.5f), {0.0f, 0.0f});
    EXPECT_FLOAT_EQ(p.position.x, 2.0f * 0.25f);
    EXPECT_FLOAT_EQ(p.position.y, -1.0f * 0.25f);
    EXPECT_EQ(p.force, ktVec2(8.0f, -4.0f)) << "the simulation clears forces, not the integration";

    Placed inert({0.0f, 0.0f});
    // A zero mass gives a zero inverse mass, which cancels the force, while gravity is added as an
    // acceleration and still acts.
    inert.setMass(0.0f);
    inert.addForce({100.0f, 0.0f});
    inert.integrate(stepOf(0.5f), {0.0f, -1.0f});
    EXPECT_EQ(inert.position, ktVec2(0.0f, -0.25f)) << "only gravity moves a massless particle";
}

// The motion is split along the normal and the tangent: the normal part is reversed and scaled by
// restitution, the tangential part is scaled by 1 − friction. Penetration points into the surface,
// against the normal, so subtracting it moves the particle out.
struct CollisionCase {
    const char* name;
    float restitution;
    float friction;
    ktVec2 motion;       // displacement of the last step
    ktVec2 normal;
    ktVec2 penetration;
    ktVec2 motionAfter;  // position − previousPosition afterwards
};

void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.name; }

class FluidParticleCollision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(FluidParticleCollision, ReflectsTheNormalMotionAndMovesOut) {
    const CollisionCase& c = GetParam();
    Placed p({1.0f, 1.0f});
    p.previousPosition = p.position - c.motion;
    p.applyCollision(c.penetration, c.normal, c.restitution, c.friction);
    EXPECT_FLOAT_EQ(p.position.x, 1.0f - c.penetration.x);
    EXPECT_FLOAT_EQ(p.position.y, 1.0f - c.penetration.y);
    // The push-out must not turn into speed. In the inelastic case y goes from 1 to 1.05 and the
    // motion is still zero, so previousPosition has to move along.
    ktVec2 after = p.position - p.previousPosition;
    EXPECT_NEAR(after.x, c.motionAfter.x, 1e-6f);
    EXPECT_NEAR(after.y, c.motionAfter.y, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, FluidParticleCollision,
    ::testing::Values(
        CollisionCase{"inelastic and rough comes to rest", 0.0f, 1.0f, {0.3f, -0.2f}, {0.0f, 1.0f}, {0.0f, -0.05f},
                      {0.0f, 0.0f}},
        CollisionCase{"elastic and smooth bounces", 1.0f, 0.0f, {0.3f, -0.2f}, {0.0f, 1.0f}, {0.0f, -0.05f},
                      {0.3f, 0.2f}},
        CollisionCase{"partial on a slanted wall", 0.5f, 0.25f, {0.0f, -0.4f}, {0.6f, 0.8f}, {-0.06f, -0.08f},
                      // vn = −0.32, vt = 0.24 along t = (0.8, −0.6): 0.16 n + 0.18 t
                      {0.16f * 0.6f + 0.18f * 0.8f, 0.16f * 0.8f - 0.18f * 0.6f}}));

// Particles start with id 0, so they need distinct ids before they can be neighbours side by side.
// The map holds plain pointers to particles owned elsewhere.
TEST(FluidParticle, NeighboursAreKeyedById) {
    Placed self({0.0f, 0.0f});
    Placed a({0.0f, 0.0f});
    Placed b({0.0f, 0.0f});
    a.id = 3;
    b.id = 3;
    self.addNeighbour(&a);
    self.addNeighbour(&b);
    ASSERT_EQ(self.neighbours.size(), 1u);
    EXPECT_EQ(self.neighbours.at(3), &b) << "same id replaces";

    Placed absent({0.0f, 0.0f});
    absent.id = 9;
    self.removeNeighbour(&absent);
    EXPECT_EQ(self.neighbours.size(), 1u);
    // Passing a erases the entry that points to b, because both carry id 3. An id that is not in
    // the map, such as 9 above, changes nothing.
    self.removeNeighbour(&a);
    EXPECT_TRUE(self.neighbours.empty()) << "removal goes by id";
}

}  // namespace
