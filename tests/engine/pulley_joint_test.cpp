#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

using jointrig::dt;
using jointrig::placeBody;
using jointrig::stepRecord;
using testscene::Scene;

namespace {

constexpr float g = 10.0f;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

const ktVec2 top1(-2.0f, 10.0f);
const ktVec2 top2(2.0f, 10.0f);

// A rope over top1 and top2 whose length is the current one, tied to the bodies' centres.
ktPulleyJointDef ropeDef(ktBody* body1, ktBody* body2, float ratio) {
    ktPulleyJointDef def;
    def.type = ktJointType::pulley;
    def.body1 = body1;
    def.body2 = body2;
    def.groundAnchor1 = top1;
    def.groundAnchor2 = top2;
    def.length1 = length(body1->worldCenter() - top1);
    def.length2 = length(body2->worldCenter() - top2);
    def.ratio = ratio;
    return def;
}

ktPulleyJoint* createRope(ktWorld& world, const ktPulleyJointDef& def) {
    auto* joint = dynamic_cast<ktPulleyJoint*>(world.createJoint(def));
    EXPECT_NE(joint, nullptr);
    return joint;
}

float ropeLength(const ktPulleyJoint* rope) { return rope->getLength1() + rope->getRatio() * rope->getLength2(); }

TEST(PulleyJointDef, DefaultsToUnsetLengthsAndRatio) {
    ktPulleyJointDef def;
    EXPECT_EQ(def.type, ktJointType::none);
    EXPECT_EQ(def.groundAnchor1, ktVec2());
    EXPECT_EQ(def.localAnchor2, ktVec2());
    for (float v : {def.length1, def.maxLength1, def.length2, def.maxLength2, def.ratio}) {
        EXPECT_TRUE(std::isnan(v));
    }
}

struct AtwoodCase {
    float mass1;
    float mass2;
    float ratio;
};

class PulleyJointAtwood : public ::testing::TestWithParam<AtwoodCase> {};

// Two weights hanging straight down from the rope. With L1 + r*L2 fixed, body1 falls at a while body2
// rises at a/r; the tension T lifts body1 and r*T lifts body2:
//   m1*a = m1*g - T,  m2*a/r = r*T - m2*g  =>  a = g*(r^2*m1 - r*m2) / (r^2*m1 + m2),  T = m1*(g - a).
// Balanced exactly when m2 = r*m1.
TEST_P(PulleyJointAtwood, WeightsAccelerateAsTheRopeBalanceDemands) {
    const AtwoodCase c = GetParam();
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    ktBody* body1 = placeBody(scene, {c.mass1, 1.0f}, top1 + ktVec2(0.0f, -5.0f));
    ktBody* body2 = placeBody(scene, {c.mass2, 1.0f}, top2 + ktVec2(0.0f, -5.0f));
    ktPulleyJoint* rope = createRope(scene.world, ropeDef(body1, body2, c.ratio));
    const float constant = ropeLength(rope);

    const int steps = 30;
    for (int k = 0; k < steps; ++k) {
        scene.world.step(dt, 10, 8);
    }
    const float r = c.ratio;
    const float a = g * (r * r * c.mass1 - r * c.mass2) / (r * r * c.mass1 + c.mass2);
    const float t = steps * dt;
    EXPECT_NEAR(body1->linearVelocity.y, -a * t, 1e-4f);
    EXPECT_NEAR(body2->linearVelocity.y, a / r * t, 1e-4f);
    EXPECT_NEAR(body1->linearVelocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ropeLength(rope), constant, linearSlop);

    // The reported force is the tension along the second side's rope, which points down from top2.
    const ktVec2 force = rope->getConstraintForce(1.0f / dt);
    const float tension = c.mass1 * (g - a);
    EXPECT_NEAR(force.x, 0.0f, 1e-4f);
    EXPECT_NEAR(force.y, -tension, 1e-3f * tension);
    EXPECT_EQ(rope->getConstraintTorque(1.0f / dt), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(MassesAndRatios, PulleyJointAtwood,
                         ::testing::Values(AtwoodCase{1.0f, 1.0f, 1.0f}, AtwoodCase{2.0f, 1.0f, 1.0f},
                                           AtwoodCase{1.0f, 3.0f, 1.0f}, AtwoodCase{1.0f, 2.0f, 2.0f},
                                           AtwoodCase{1.0f, 1.0f, 2.0f}, AtwoodCase{3.0f, 1.0f, 0.5f}));

// Both weights swing as pendulums on a taut rope; the rope length L1 + r*L2 stays at its constant to
// within the slop the position pass leaves, however the swing shares it between the sides.
TEST(PulleyJoint, SwingingWeightsKeepTheRopeLength) {
    Scene scene({0.0f, -g});
    ktBody* body1 = placeBody(scene, {1.0f, 1.0f}, top1 + ktVec2(1.0f, -4.0f));
    ktBody* body2 = placeBody(scene, {2.0f, 1.0f}, top2 + ktVec2(-0.5f, -3.0f));
    body1->linearVelocity = {2.0f, 0.0f};
    ktPulleyJoint* rope = createRope(scene.world, ropeDef(body1, body2, 2.0f));
    const float constant = ropeLength(rope);
    const float startLength1 = rope->getLength1();

    float worst = 0.0f;
    float spread = 0.0f;
    for (int k = 0; k < 300; ++k) {
        scene.world.step(dt, 10, 8);
        worst = std::max(worst, std::fabs(ropeLength(rope) - constant));
        spread = std::max(spread, std::fabs(rope->getLength1() - startLength1));
    }
    EXPECT_LT(worst, 2.0f * linearSlop);
    EXPECT_GT(spread, 0.5f) << "the sides trade length";
}

// Joint and weights outside a world, hanging straight down from top1 and top2 at the given side
// lengths on a rope of total length1 + ratio * length2, to drive one solver operation at a time.
struct LonePulley {
    LonePulley(float length1, float length2, float ratio, float ropeSlack = 0.0f, float mass1 = 1.0f,
               float mass2 = 1.0f) {
        ktBody* body1 = placeBody(scene, {mass1, 1.0f}, top1 + ktVec2(0.0f, -length1));
        ktBody* body2 = placeBody(scene, {mass2, 1.0f}, top2 + ktVec2(0.0f, -length2));
        def = ropeDef(body1, body2, ratio);
        def.length1 += ropeSlack;
    }
    ktPulleyJoint& build() {
        joint = std::make_unique<ktPulleyJoint>(def);
        return *joint;
    }
    ktBody* body1() const { return def.body1; }
    ktBody* body2() const { return def.body2; }

    Scene scene;
    ktPulleyJointDef def;
    std::unique_ptr<ktPulleyJoint> joint;
};

struct MaxLengthCase {
    float ratio;
    float defMax1;
    float defMax2;
    float max1;
    float max2;
};

class PulleyJointMaxLengths : public ::testing::TestWithParam<MaxLengthCase> {};

// Each side keeps at least 2 of rope, so neither maximum exceeds what the rope leaves it.
TEST_P(PulleyJointMaxLengths, NeverExceedWhatTheRopeAllows) {
    const MaxLengthCase c = GetParam();
    LonePulley rig(6.0f, 4.0f, c.ratio);
    rig.def.maxLength1 = c.defMax1;
    rig.def.maxLength2 = c.defMax2;
    const ktPulleyJoint& rope = rig.build();
    EXPECT_FLOAT_EQ(rope.constant, 6.0f + c.ratio * 4.0f);
    EXPECT_FLOAT_EQ(rope.maxLength1, c.max1);
    EXPECT_FLOAT_EQ(rope.maxLength2, c.max2);
}

// With ratio 2 the rope is 14: side 1 reaches at most 14 - 2*2 = 10, side 2 at most (14 - 2)/2 = 6.
// With ratio 0 the rope does not bound side 2 at all.
INSTANTIATE_TEST_SUITE_P(
    Bounds, PulleyJointMaxLengths,
    ::testing::Values(MaxLengthCase{2.0f, nan, nan, 10.0f, 6.0f}, MaxLengthCase{2.0f, 8.0f, 5.0f, 8.0f, 5.0f},
                      MaxLengthCase{2.0f, 30.0f, 30.0f, 10.0f, 6.0f}, MaxLengthCase{1.0f, nan, 9.0f, 8.0f, 8.0f},
                      MaxLengthCase{0.0f, nan, 5.0f, 6.0f, 5.0f},
                      MaxLengthCase{0.0f, nan, nan, 6.0f, std::numeric_limits<float>::infinity()}));

struct PullCase {
    float ratio;
    float v1;  // vertical velocities, up positive
    float v2;
    float expected1;
    float expected2;
};

class PulleyJointVelocityPass : public ::testing::TestWithParam<PullCase> {};

// On a taut rope a velocity pass removes any lengthening of L1 + r*L2 and leaves shortening alone:
// the rope pulls and never pushes. Unit masses: the rope's effective mass is 1 / (1 + r^2).
TEST_P(PulleyJointVelocityPass, StopsTheRopeLengtheningButNeverPushes) {
    const PullCase c = GetParam();
    LonePulley rig(5.0f, 5.0f, c.ratio);
    ktPulleyJoint& rope = rig.build();
    rig.body1()->linearVelocity = {0.3f, c.v1};
    rig.body2()->linearVelocity = {0.0f, c.v2};
    rope.prepareConstraints(stepRecord(false));
    ASSERT_EQ(rope.state, ktLimitState::atUpper);
    rope.solveVelocityPass(stepRecord(false));

    EXPECT_FLOAT_EQ(rig.body1()->linearVelocity.y, c.expected1);
    EXPECT_FLOAT_EQ(rig.body2()->linearVelocity.y, c.expected2);
    EXPECT_EQ(rig.body1()->linearVelocity.x, 0.3f) << "across the rope nothing changes";
    EXPECT_GE(rope.pulleyImpulse, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Velocities, PulleyJointVelocityPass,
    ::testing::Values(PullCase{1.0f, -1.0f, -1.0f, 0.0f, 0.0f}, PullCase{1.0f, -2.0f, 1.0f, -1.5f, 1.5f},
                      PullCase{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, PullCase{1.0f, 2.0f, -1.0f, 2.0f, -1.0f},
                      PullCase{2.0f, -1.0f, 0.0f, -0.8f, 0.4f}, PullCase{2.0f, 0.0f, -1.0f, 0.4f, -0.2f}));

// A rope shorter than the distance the weights hang at is slack: nothing is applied and the carried
// impulse is dropped, however fast the weights move apart.
TEST(PulleyJoint, SlackRopeAppliesNothing) {
    LonePulley rig(5.0f, 5.0f, 1.0f, 0.5f);
    ktPulleyJoint& rope = rig.build();
    rope.pulleyImpulse = 3.0f;
    rig.body1()->linearVelocity = {0.0f, -4.0f};
    rig.body2()->linearVelocity = {0.0f, -4.0f};
    rope.prepareConstraints(stepRecord(true));
    rope.solveVelocityPass(stepRecord(true));
    EXPECT_EQ(rope.state, ktLimitState::inactive);
    EXPECT_EQ(rope.pulleyImpulse, 0.0f);
    EXPECT_EQ(rig.body1()->linearVelocity, ktVec2(0.0f, -4.0f));
    EXPECT_EQ(rig.body2()->linearVelocity, ktVec2(0.0f, -4.0f));
    EXPECT_TRUE(rope.solvePositionPass(contactBaumgarte));
    EXPECT_EQ(rig.body1()->worldCenter(), top1 + ktVec2(0.0f, -5.0f));
}

struct WarmStartCase {
    bool warmStarting;
    float dtRatio;
    float expectedScale;
};

class PulleyJointWarmStart : public ::testing::TestWithParam<WarmStartCase> {};

// The rope and both side limits carry their impulses over, scaled by dtRatio, or drop them. Both
// sides sit at their maxima, so no impulse is cleared by a state change.
TEST_P(PulleyJointWarmStart, ScalesAndReappliesTheThreeImpulses) {
    const WarmStartCase c = GetParam();
    LonePulley rig(5.0f, 5.0f, 2.0f);
    rig.def.maxLength1 = 5.0f;
    rig.def.maxLength2 = 5.0f;
    ktPulleyJoint& rope = rig.build();
    rope.pulleyImpulse = 0.5f;
    rope.limitImpulse1 = 0.25f;
    rope.limitImpulse2 = 1.0f;
    rope.prepareConstraints(stepRecord(c.warmStarting, c.dtRatio));

    ASSERT_EQ(rope.limitState1, ktLimitState::atUpper);
    ASSERT_EQ(rope.limitState2, ktLimitState::atUpper);
    EXPECT_FLOAT_EQ(rope.pulleyImpulse, 0.5f * c.expectedScale);
    EXPECT_FLOAT_EQ(rope.limitImpulse1, 0.25f * c.expectedScale);
    EXPECT_FLOAT_EQ(rope.limitImpulse2, 1.0f * c.expectedScale);
    // Both pulls lift their weight: body1 by the rope and its limit, body2 by twice the rope and its limit.
    EXPECT_FLOAT_EQ(rig.body1()->linearVelocity.y, 0.75f * c.expectedScale);
    EXPECT_FLOAT_EQ(rig.body2()->linearVelocity.y, 2.0f * c.expectedScale);
}

INSTANTIATE_TEST_SUITE_P(Ratios, PulleyJointWarmStart,
                         ::testing::Values(WarmStartCase{true, 1.0f, 1.0f}, WarmStartCase{true, 0.5f, 0.5f},
                                           WarmStartCase{false, 1.0f, 0.0f}));

struct CorrectionCase {
    float stretch;  // how much longer than the rope the weights hang
    float move;     // each weight rises by this much
    bool solved;
};

class PulleyJointPositionPass : public ::testing::TestWithParam<CorrectionCase> {};

// A stretched rope is shortened by its error less the slop, at most 0.2 per pass, shared between the
// two unit weights; the pass succeeds only when the error it found was below the slop.
TEST_P(PulleyJointPositionPass, ShortensAStretchedRopeByALimitedStep) {
    const CorrectionCase c = GetParam();
    LonePulley rig(5.0f, 5.0f, 1.0f, -c.stretch);
    ktPulleyJoint& rope = rig.build();
    rope.prepareConstraints(stepRecord(false));
    EXPECT_EQ(rope.solvePositionPass(contactBaumgarte), c.solved);
    EXPECT_NEAR(rig.body1()->worldCenter().y, top1.y - 5.0f + c.move, 1e-5f);
    EXPECT_NEAR(rig.body2()->worldCenter().y, top2.y - 5.0f + c.move, 1e-5f);
    EXPECT_EQ(rig.body1()->position(), rig.body1()->worldCenter()) << "transform follows the sweep";
}

INSTANTIATE_TEST_SUITE_P(Stretches, PulleyJointPositionPass,
                         ::testing::Values(CorrectionCase{0.003f, 0.0f, true}, CorrectionCase{0.105f, 0.05f, false},
                                           CorrectionCase{1.0f, 0.1f, false}));

class PulleyJointSideLimit : public ::testing::TestWithParam<int> {};

// With the rope slack, a side at its maximum is held by its own limit alone: one velocity pass stops
// its weight (mass 2) falling and leaves the other weight be; a position pass lifts it back towards the
// maximum (by its excess less the slop) and reports the excess.
TEST_P(PulleyJointSideLimit, ActsOnItsOwnWeightOnly) {
    const bool first = GetParam() == 1;
    LonePulley rig(first ? 5.1f : 5.0f, first ? 5.0f : 5.1f, 1.0f, 1.0f, first ? 2.0f : 1.0f, first ? 1.0f : 2.0f);
    (first ? rig.def.maxLength1 : rig.def.maxLength2) = 5.0f;
    ktPulleyJoint& rope = rig.build();
    ktBody* held = first ? rig.body1() : rig.body2();
    ktBody* loose = first ? rig.body2() : rig.body1();
    const ktVec2 looseStart = loose->worldCenter();
    held->linearVelocity = {0.0f, -3.0f};
    loose->linearVelocity = {0.0f, -1.0f};
    rope.prepareConstraints(stepRecord(false));
    ASSERT_EQ(rope.state, ktLimitState::inactive);
    ASSERT_EQ(rope.limitState1, first ? ktLimitState::atUpper : ktLimitState::inactive);
    ASSERT_EQ(rope.limitState2, first ? ktLimitState::inactive : ktLimitState::atUpper);

    rope.solveVelocityPass(stepRecord(false));
    EXPECT_NEAR(held->linearVelocity.y, 0.0f, 1e-6f);
    EXPECT_EQ(loose->linearVelocity.y, -1.0f);
    EXPECT_NEAR(first ? rope.limitImpulse1 : rope.limitImpulse2, 6.0f, 1e-5f);
    EXPECT_EQ(first ? rope.limitImpulse2 : rope.limitImpulse1, 0.0f);
    EXPECT_EQ(rope.getConstraintForce(1.0f / dt), ktVec2()) << "the limit is not part of the reported force";

    EXPECT_FALSE(rope.solvePositionPass(contactBaumgarte));
    EXPECT_NEAR(first ? rope.getLength1() : rope.getLength2(), 5.0f + linearSlop, 1e-5f);
    EXPECT_EQ(loose->worldCenter(), looseStart);
}

INSTANTIATE_TEST_SUITE_P(Sides, PulleyJointSideLimit, ::testing::Values(1, 2));

// A heavy weight resting with its side at the maximum stays there: the side limit carries what the
// rope does not, and the reported force is the rope's tension alone, r*T = m2*g.
TEST(PulleyJoint, SideLimitHoldsAHeavyWeight) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    ktBody* heavy = placeBody(scene, {3.0f, 1.0f}, top1 + ktVec2(0.0f, -5.0f));
    ktBody* light = placeBody(scene, {1.0f, 1.0f}, top2 + ktVec2(0.0f, -5.0f));
    ktPulleyJointDef def = ropeDef(heavy, light, 2.0f);
    def.maxLength1 = 5.0f;
    ktPulleyJoint* rope = createRope(scene.world, def);

    for (int k = 0; k < 60; ++k) {
        scene.world.step(dt, 10, 8);
    }
    EXPECT_NEAR(rope->getLength1(), 5.0f, linearSlop);
    EXPECT_NEAR(rope->getLength2(), 5.0f, linearSlop);
    EXPECT_NEAR(length(heavy->linearVelocity), 0.0f, 1e-3f);
    EXPECT_NEAR(length(light->linearVelocity), 0.0f, 1e-3f);
    const float tension = light->mass * g / 2.0f;
    EXPECT_NEAR(length(rope->getConstraintForce(1.0f / dt)), tension, 1e-3f * tension);
    EXPECT_NEAR(rope->limitImpulse1 / dt, heavy->mass * g - tension, 1e-2f);
}

// The ground points are kept relative to the ground body: wherever it stood at creation they start
// where the definition put them, and they follow it when it moves.
TEST(PulleyJoint, GroundPointsFollowTheGroundBody) {
    LonePulley rig(5.0f, 3.0f, 1.0f);
    ktBody* ground = rig.scene.world.groundBody;
    ASSERT_TRUE(ground->setTransform({1.0f, -1.0f}, 0.0f));
    const ktPulleyJoint& rope = rig.build();
    EXPECT_EQ(rope.ground, ground);
    EXPECT_EQ(rope.getGroundAnchor1(), top1);
    EXPECT_EQ(rope.getGroundAnchor2(), top2);
    EXPECT_FLOAT_EQ(rope.getLength2(), 3.0f);

    ASSERT_TRUE(ground->setTransform({1.0f, 2.0f}, 0.0f));
    EXPECT_EQ(rope.getGroundAnchor1(), top1 + ktVec2(0.0f, 3.0f));
    EXPECT_EQ(rope.getGroundAnchor2(), top2 + ktVec2(0.0f, 3.0f));
    EXPECT_FLOAT_EQ(rope.getLength2(), 6.0f);
}

TEST(PulleyJoint, WorldBuildsItFromAPulleyDefinition) {
    LonePulley rig(5.0f, 3.0f, 1.5f);
    rig.def.localAnchor1 = {0.5f, 0.0f};
    rig.def.localAnchor2 = {0.0f, -0.25f};
    auto* rope = createRope(rig.scene.world, rig.def);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->getJointType(), ktJointType::pulley);
    EXPECT_EQ(rope->getRatio(), 1.5f);
    EXPECT_EQ(rope->getLocalAnchor1(), ktVec2(0.5f, 0.0f));
    EXPECT_EQ(rope->getLocalAnchor2(), ktVec2(0.0f, -0.25f));
    EXPECT_EQ(rope->getWorldAnchor1(), rig.body1()->worldPoint({0.5f, 0.0f}));
    EXPECT_EQ(rope->getWorldAnchor2(), rig.body2()->worldPoint({0.0f, -0.25f}));
    EXPECT_EQ(rope->pulleyImpulse, 0.0f);
    EXPECT_EQ(rope->limitImpulse1, 0.0f);
    EXPECT_EQ(rope->limitImpulse2, 0.0f);
}

}  // namespace
