/*
 * Checks the contact solver's arithmetic on two standalone bodies joined by one hand-written
 * manifold, with no world or collision code involved. Each test sets velocities and manifold
 * points first and builds the solver last, because the constraints are derived from them at
 * construction. It then runs velocity or position passes and compares impulses, velocities or
 * positions with values worked out by hand. Accumulated impulses live in the solver's constraints
 * and reach the manifold only through storeImpulses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "tests/engine/contact_rig.h"

namespace {

using contactrig::dt;
using contactrig::ground;
using contactrig::Rig;

// The approach speed is given as a positive number and applied downwards, against the normal that
// points up from the ground to the body.
struct BiasCase {
    float separation;
    float approachSpeed;
    float restitution;
    float bias;
};

class VelocityBias : public ::testing::TestWithParam<BiasCase> {};

// Reads the bias straight after construction. A gap gives -separation / dt, so 0.1 * 60 = 6 with a
// minus sign. Without a gap, an approach faster than 1 gives restitution * speed, so 0.5 * 4 = 2;
// slower approaches give 0.
TEST_P(VelocityBias, ClosesGapsAndBouncesAboveTheThreshold) {
    const BiasCase& c = GetParam();
    Rig rig(ground, {{0.0f, 1.0f}, 1.0f}, 0.0f, c.restitution);
    rig.body2->linearVelocity = {0.0f, -c.approachSpeed};
    rig.addPoint({0.0f, 0.0f}, c.separation);
    auto solver = rig.solver();
    EXPECT_NEAR(solver->constraints[0].points[0].velocityBias, c.bias, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, VelocityBias,
                         ::testing::Values(BiasCase{0.1f, 10.0f, 0.0f, -6.0f},  // gap may close this step
                                           BiasCase{0.1f, 10.0f, 1.0f, -6.0f},  // no bounce across a gap
                                           BiasCase{-0.01f, 0.99f, 1.0f, 0.0f},
                                           BiasCase{-0.01f, 1.0f, 1.0f, 0.0f},  // threshold is strict
                                           BiasCase{-0.01f, 2.0f, 1.0f, 2.0f},
                                           BiasCase{0.0f, 4.0f, 0.5f, 2.0f}));

// At speed 10 the body would travel 0.167 in one step, past the gap of 0.1. The gap allows a speed
// of 6, so the impulse is mass times the excess, 2 * (10 - 6) = 8.
TEST(ContactSolver, ApproachAcrossAGapIsSlowedToCloseItExactlyThisStep) {
    Rig rig(ground, {{0.0f, 1.0f}, 2.0f});
    rig.body2->linearVelocity = {0.0f, -10.0f};
    rig.addPoint({0.0f, 0.0f}, 0.1f);
    auto solver = rig.solver();
    solver->solveVelocityPass();
    EXPECT_NEAR(rig.body2->linearVelocity.y * dt, -0.1f, 1e-6f);
    EXPECT_NEAR(solver->constraints[0].points[0].normalImpulse, 2.0f * 4.0f, 1e-4f);
}

// The shapes overlap slightly, yet the body leaves at speed 2. The velocity pass must not pull it
// back, nor push it for the overlap, which is left to the position pass.
TEST(ContactSolver, SeparatingContactPushesNothing) {
    Rig rig(ground, {{0.0f, 1.0f}, 1.0f}, 1.0f);
    rig.body2->linearVelocity = {3.0f, 2.0f};
    rig.addPoint({0.0f, 0.0f}, -0.01f);
    auto solver = rig.solver();
    solver->solveVelocityPass();
    EXPECT_EQ(solver->constraints[0].points[0].normalImpulse, 0.0f);
    EXPECT_EQ(solver->constraints[0].points[0].tangentImpulse, 0.0f);  // no normal force, no friction
    EXPECT_EQ(rig.body2->linearVelocity, ktVec2(3.0f, 2.0f));
}

struct FrictionCase {
    float shapeFriction;  // both shapes; the mixed friction is the same value
    float slideAfter;
};

class CoulombFriction : public ::testing::TestWithParam<FrictionCase> {};

// A non-rotating body of mass 1 lands at 0.5 while sliding at 3: the normal impulse is 0.5 and friction
// takes at most friction * 0.5 of the sliding momentum.
TEST_P(CoulombFriction, IsBoundedByFrictionTimesNormalImpulse) {
    Rig rig(ground, {{0.0f, 1.0f}, 1.0f}, GetParam().shapeFriction);
    rig.body2->linearVelocity = {3.0f, -0.5f};
    rig.addPoint({0.0f, 0.0f}, -0.01f);
    auto solver = rig.solver();
    // A single pass suffices only because the normal impulse is found before friction is bounded
    // by it. Taken first, friction would be limited by a zero impulse and the slide would stay at
    // 3.
    solver->solveVelocityPass();
    const ktContactConstraintPoint& p = solver->constraints[0].points[0];
    EXPECT_NEAR(p.normalImpulse, 0.5f, 1e-6f);
    EXPECT_LE(std::fabs(p.tangentImpulse), GetParam().shapeFriction * p.normalImpulse * (1.0f + 1e-6f));
    EXPECT_NEAR(rig.body2->linearVelocity.x, GetParam().slideAfter, 1e-5f);
    EXPECT_NEAR(rig.body2->linearVelocity.y, 0.0f, 1e-6f);
}

// With a normal impulse of 0.5 the limits are 0.1, 2 and 50. The first two are used up, leaving
// 2.9 and 1; the last is more than the 3 needed, so the body stops and does not reverse.
INSTANTIATE_TEST_SUITE_P(Cases, CoulombFriction,
                         ::testing::Values(FrictionCase{0.2f, 2.9f}, FrictionCase{4.0f, 1.0f},
                                           FrictionCase{100.0f, 0.0f}));

TEST(ContactSolver, MixedFrictionIsTheGeometricMean) {
    Rig rig(ground, {{0.0f, 1.0f}, 1.0f}, 1.0f, 0.0f);
    // The coefficients are overwritten before the solver is built, since it mixes them then. The
    // geometric mean is sqrt(0.1 * 0.4) = 0.2, where a plain average would give 0.25; restitution
    // takes the larger value.
    rig.shape1->friction = 0.1f;
    rig.shape2->friction = 0.4f;
    rig.shape1->restitution = 0.3f;
    rig.shape2->restitution = 0.7f;
    rig.addPoint({0.0f, 0.0f}, 0.0f);
    auto solver = rig.solver();
    EXPECT_NEAR(solver->constraints[0].friction, 0.2f, 1e-7f);
    EXPECT_EQ(solver->constraints[0].restitution, 0.7f);
}

// Impulses act in equal and opposite pairs at one point: linear and angular momentum survive a pass.
TEST(ContactSolver, VelocityPassConservesMomentumOfTwoFreeBodies) {
    Rig rig({{0.0f, 0.0f}, 1.0f, 0.4f}, {{0.3f, 1.2f}, 3.0f, 0.9f}, 0.6f, 0.4f);
    rig.body1->linearVelocity = {1.0f, 4.0f};
    rig.body1->angularVelocity = 0.5f;
    rig.body2->linearVelocity = {-2.0f, -3.0f};
    rig.body2->angularVelocity = -1.0f;
    rig.addPoint({0.1f, 0.6f}, -0.02f);
    rig.addPoint({-0.4f, 0.6f}, -0.02f);

    auto momentum = [&] {
        const ktBody& a = *rig.body1;
        const ktBody& b = *rig.body2;
        ktVec2 linear = a.mass * a.linearVelocity + b.mass * b.linearVelocity;
        // Angular momentum is taken about the world origin: each body's spin plus the moment of
        // its linear motion. Spin alone is not conserved, because the impulses act away from the
        // centres.
        float angular = a.inertia * a.angularVelocity + a.mass * cross(a.sweep.center, a.linearVelocity) +
                        b.inertia * b.angularVelocity + b.mass * cross(b.sweep.center, b.linearVelocity);
        return std::make_pair(linear, angular);
    };
    auto before = momentum();
    auto solver = rig.solver();
    for (int i = 0; i < 5; ++i) {
        solver->solveVelocityPass();
    }
    auto after = momentum();
    EXPECT_NEAR(after.first.x, before.first.x, 1e-4f);
    EXPECT_NEAR(after.first.y, before.first.y, 1e-4f);
    EXPECT_NEAR(after.second, before.second, 1e-4f);
    // Guards against an empty success: a solver that applied no impulse would conserve momentum
    // too.
    EXPECT_GT(solver->constraints[0].points[0].normalImpulse + solver->constraints[0].points[1].normalImpulse, 0.0f);
}

// Motion of the box before the pass, and the normal impulses carried in by the left point (A) and
// the right point (B).
struct BlockCase {
    const char* name;
    float vy;
    float w;
    float warmA;
    float warmB;
};

class BlockSolve : public ::testing::TestWithParam<BlockCase> {};

// A box of half width 0.5 on static ground, frictionless, touching at both bottom corners. After one
// block solve every point is either pushed (impulse > 0, normal speed 0) or free (impulse 0, not
// approaching).
TEST_P(BlockSolve, ReachesTheComplementarySolutionInOnePass) {
    const BlockCase& c = GetParam();
    // The inertia is that of a unit square of mass 1: (1 + 1) / 12 = 1/6.
    Rig rig(ground, {{0.0f, 0.5f}, 1.0f, 1.0f / 6.0f});
    rig.body2->linearVelocity = {0.0f, c.vy};
    rig.body2->angularVelocity = c.w;
    rig.addPoint({-0.5f, 0.0f}, -0.001f, c.warmA);
    rig.addPoint({0.5f, 0.0f}, -0.001f, c.warmB);
    auto solver = rig.solver();
    ASSERT_EQ(solver->constraints[0].pointCount, 2);
    solver->solveVelocityPass();

    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        float impulse = solver->constraints[0].points[j].normalImpulse;
        float vn = rig.normalSpeed(j);
        EXPECT_GE(impulse, 0.0f);
        EXPECT_GE(vn, -1e-5f);
        // At least one factor must be zero: a pushed point has stopped, and a moving point is not
        // pushed.
        EXPECT_NEAR(impulse * vn, 0.0f, 1e-5f);
    }
}

// A corner's normal speed is vy + w * x. In onlyA this gives -1 - 2 = -3 on the left and -1 + 2 =
// 1 on the right, so just the left corner is hit. In the last case both corners leave, so the
// carried impulses must end at zero.
INSTANTIATE_TEST_SUITE_P(Cases, BlockSolve,
                         ::testing::Values(BlockCase{"bothLand", -1.0f, 0.0f, 0.0f, 0.0f},
                                           BlockCase{"bothLandTurning", -1.0f, 1.0f, 0.0f, 0.0f},
                                           BlockCase{"onlyA", -1.0f, 4.0f, 0.0f, 0.0f},
                                           BlockCase{"onlyB", -1.0f, -4.0f, 0.0f, 0.0f},
                                           BlockCase{"noneWithCarriedImpulses", 1.0f, 0.0f, 0.3f, 0.2f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two points at the same place give two identical rows in the two-point system, which then has no
// inverse. The solver has to drop one of them.
TEST(ContactSolver, RedundantPointsAreSolvedAsOneAndOnlyThatOneIsStored) {
    Rig rig(ground, {{0.0f, 0.5f}, 1.0f, 1.0f / 6.0f});
    rig.body2->linearVelocity = {0.0f, -1.0f};
    rig.addPoint({0.2f, 0.0f}, -0.001f);
    // The 7 and 3 serve as markers: finding them unchanged at the end shows that the dropped point
    // was not written.
    rig.addPoint({0.2f, 0.0f}, -0.001f, 7.0f, 3.0f);
    auto solver = rig.solver(false);
    EXPECT_EQ(solver->constraints[0].pointCount, 1);
    EXPECT_EQ(rig.contact.manifold.pointCount, 2);

    // Warm starting is off, so this clears the carried impulses and the stored result comes from
    // the velocity pass alone.
    solver->warmStart(solver->step);
    solver->solveVelocityPass();
    solver->storeImpulses();
    EXPECT_GT(rig.contact.manifold.points[0].normalImpulse, 0.0f);
    EXPECT_EQ(rig.contact.manifold.points[1].normalImpulse, 7.0f);
    EXPECT_EQ(rig.contact.manifold.points[1].tangentImpulse, 3.0f);
}

TEST(ContactSolver, WarmStartScalesCarriedImpulsesByDtRatioOrDropsThem) {
    struct Case {
        bool warmStarting;
        float dtRatio;
        float impulseAfter;
    };
    // The carried normal impulse is 2, so a ratio of 0.5 leaves 1 and a ratio of 1 leaves 2. With
    // warm starting off the result is 0 whatever the ratio.
    for (const Case& c : {Case{true, 0.5f, 1.0f}, Case{true, 1.0f, 2.0f}, Case{false, 1.0f, 0.0f}}) {
        SCOPED_TRACE(c.dtRatio);
        SCOPED_TRACE(c.warmStarting);
        Rig rig(ground, {{0.0f, 1.0f}, 4.0f});
        rig.addPoint({0.0f, 0.0f}, -0.01f, 2.0f, -0.8f);
        auto solver = rig.solver(c.warmStarting, c.dtRatio);
        solver->warmStart(solver->step);
        const ktContactConstraintPoint& p = solver->constraints[0].points[0];
        EXPECT_FLOAT_EQ(p.normalImpulse, c.impulseAfter);
        // The carried pair is 2 and -0.8. Both are scaled alike, so the tangent impulse stays -0.4
        // times the normal one.
        EXPECT_FLOAT_EQ(p.tangentImpulse, -0.4f * c.impulseAfter);
        // The tangent is (n.y, -n.x) = (1, 0).
        EXPECT_FLOAT_EQ(rig.body2->linearVelocity.x, -0.4f * c.impulseAfter / 4.0f);
        EXPECT_FLOAT_EQ(rig.body2->linearVelocity.y, c.impulseAfter / 4.0f);
        EXPECT_EQ(rig.body1->linearVelocity, ktVec2());
    }
}

struct PositionCase {
    float separation;
    float mass;
    bool okay;
    float push;  // how far the dynamic body moves along the normal
};

class PositionPass : public ::testing::TestWithParam<PositionCase> {};

// The correction removes baumgarte * (penetration beyond the slop), at most 0.2, whatever the mass.
TEST_P(PositionPass, CorrectsOnlyTheDynamicBodyByTheClampedError) {
    const PositionCase& c = GetParam();
    Rig rig(ground, {{0.0f, 1.0f}, c.mass});
    rig.addPoint({0.0f, 0.0f}, c.separation);
    auto solver = rig.solver();
    EXPECT_EQ(solver->solvePositionPass(0.2f), c.okay);
    // The sweep and the transform are checked separately, because the pass must move both by the
    // same amount to keep them in step.
    EXPECT_NEAR(rig.body2->sweep.center.y - 1.0f, c.push, 1e-6f);
    EXPECT_NEAR(rig.body2->transform.position.y - 1.0f, c.push, 1e-6f);
    EXPECT_EQ(rig.body1->sweep.center, ktVec2());
}

// The slop is 0.005 and the factor 0.2. At -0.007 the push is 0.002 * 0.2 = 0.0004, and at -0.1 it
// is 0.095 * 0.2 = 0.019. At -1 the excess of 0.995 is cut to 0.2 before the factor applies,
// giving 0.04.
INSTANTIATE_TEST_SUITE_P(Cases, PositionPass,
                         ::testing::Values(PositionCase{0.01f, 1.0f, true, 0.0f},
                                           PositionCase{-0.004f, 1.0f, true, 0.0f},
                                           PositionCase{-0.007f, 1.0f, true, 0.0004f},
                                           PositionCase{-0.008f, 1.0f, false, 0.0006f},
                                           PositionCase{-0.1f, 1.0f, false, 0.019f},
                                           PositionCase{-0.1f, 25.0f, false, 0.019f},
                                           PositionCase{-1.0f, 1.0f, false, 0.04f}));

// The excess is 0.105 - 0.005 = 0.1 and a fifth of it is 0.02, so each body moves 0.01. Sharing by
// inverse mass would move them 0.016 and 0.004.
TEST(ContactSolver, PositionPassSplitsTheCorrectionEvenlyBetweenUnequalBodies) {
    Rig rig({{0.0f, 0.0f}, 2.0f}, {{0.0f, 1.0f}, 8.0f});
    rig.addPoint({0.0f, 0.5f}, -0.105f);
    auto solver = rig.solver();
    EXPECT_FALSE(solver->solvePositionPass(0.2f));
    EXPECT_NEAR(rig.body1->sweep.center.y, -0.01f, 1e-6f);
    EXPECT_NEAR(rig.body2->sweep.center.y, 1.01f, 1e-6f);
}

// A body with rotational inertia but no mass turns about a fixed centre: a contact may stop its turning,
// one whose normal passes through the centre cannot, and the position pass can move neither body.
TEST(ContactSolver, MasslessRotorTurnsButIsNeverMoved) {
    struct RotorCase {
        const char* name;
        ktVec2 point;
        float spinAfter;
    };
    // At offset 0.3 the point approaches at 0.6, and an impulse of 0.6 / 0.09 = 6.67 removes the
    // spin of 2. At offset 0 there is neither mass nor lever arm, so the denominator is zero and
    // the solver must apply nothing.
    for (const RotorCase& r : {RotorCase{"offCentre", {0.3f, 0.5f}, 0.0f}, RotorCase{"throughCentre", {0.0f, 0.5f}, -2.0f}}) {
        SCOPED_TRACE(r.name);
        Rig rig(ground, {{0.0f, 1.0f}, 0.0f, 1.0f});
        rig.body2->angularVelocity = -2.0f;
        rig.addPoint(r.point, -0.05f);
        auto solver = rig.solver();
        for (int i = 0; i < 10; ++i) {
            solver->solveVelocityPass();
        }
        EXPECT_NEAR(rig.body2->angularVelocity, r.spinAfter, 1e-5f);
        // The overlap of 0.05 remains because neither body can move, so the pass keeps reporting
        // failure.
        EXPECT_FALSE(solver->solvePositionPass(0.2f));
        // The exact comparison also catches a NaN from dividing by the zero mass, since NaN equals
        // nothing.
        EXPECT_EQ(rig.body2->sweep.center, ktVec2(0.0f, 1.0f));
        EXPECT_EQ(rig.body2->sweep.angle, 0.0f);
        EXPECT_EQ(rig.body1->sweep.center, ktVec2());
        EXPECT_EQ(rig.body1->sweep.angle, 0.0f);
    }
}

}  // namespace
