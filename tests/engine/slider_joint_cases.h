#pragma once

// Cases shared by the joints that slide body2 along an axis fixed in body1 (prismatic, line):
// a type-parameterised suite that each joint's test file instantiates for its own class.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

namespace slidercases {

using jointrig::dt;
using jointrig::Inertia;
using jointrig::placeBody;
using jointrig::stepRecord;
using testscene::Scene;

template <class Joint>
struct Slider;

template <>
struct Slider<ktPrismaticJoint> {
    using Def = ktPrismaticJointDef;
    static constexpr ktJointType type = ktJointType::prismatic;
    static constexpr bool holdsAngle = true;
    static float& limitImpulse(ktPrismaticJoint& j) { return j.impulse.z; }
};

template <>
struct Slider<ktLineJoint> {
    using Def = ktLineJointDef;
    static constexpr ktJointType type = ktJointType::line;
    static constexpr bool holdsAngle = false;
    static float& limitImpulse(ktLineJoint& j) { return j.impulse.y; }
};

// A slide through the world point anchor along worldAxis, anchored where the bodies stand now.
template <class Joint>
typename Slider<Joint>::Def slideDef(ktBody* body1, ktBody* body2, ktVec2 anchor, ktVec2 worldAxis) {
    typename Slider<Joint>::Def def;
    def.type = Slider<Joint>::type;
    def.body1 = body1;
    def.body2 = body2;
    def.localAnchor1 = body1->localPoint(anchor);
    def.localAnchor2 = body2->localPoint(anchor);
    def.localAxis1 = body1->localVector(worldAxis);
    if constexpr (Slider<Joint>::holdsAngle) {
        def.referenceAngle = body2->angle() - body1->angle();
    }
    return def;
}

template <class Joint>
Joint* createSlide(ktWorld& world, const typename Slider<Joint>::Def& def) {
    auto* joint = dynamic_cast<Joint*>(world.createJoint(def));
    EXPECT_NE(joint, nullptr);
    return joint;
}

// Spins a rod that cannot be turned and a bead slid on it s0 out, both at spin, and checks for 120
// steps that the bead moves out as s0 cosh(spin t), the path of a bead on a rod turned at a set rate.
inline void expectFlungOutAsCosh(ktWorld& world, ktBody* rod, ktBody* bead, float spin, float s0) {
    rod->angularVelocity = spin;
    bead->angularVelocity = spin;
    bead->linearVelocity = {0.0f, spin * s0};
    for (int i = 1; i <= 120; ++i) {
        world.step(dt, 10, 8);
        float expected = s0 * std::cosh(spin * dt * static_cast<float>(i));
        ASSERT_NEAR(length(bead->worldCenter() - rod->worldCenter()), expected, 0.05f * expected) << "step " << i;
    }
}

inline ktVec2 unit(float angle) { return {std::cos(angle), std::sin(angle)}; }

// Rates at which anchor 2 leaves the line (x) and moves along it (y), from the bodies' states.
template <class Joint>
ktVec2 slideRates(const Joint& joint) {
    const ktBody* b1 = joint.body1;
    const ktBody* b2 = joint.body2;
    ktVec2 p1 = joint.getWorldAnchor1();
    ktVec2 p2 = joint.getWorldAnchor2();
    ktVec2 relative = b2->velocityAtWorldPoint(p2) - b1->velocityAtWorldPoint(p1);
    ktVec2 rates;
    for (int k = 0; k < 2; ++k) {
        ktVec2 dir = b1->worldVector(k == 0 ? joint.localYAxis1 : joint.localXAxis1);
        float rate = dot(dir, relative) + dot(p2 - p1, cross(b1->angularVelocity, dir));
        (k == 0 ? rates.x : rates.y) = rate;
    }
    return rates;
}

// Body2 (unit mass and inertia) on a slide along x from the static body1 at the origin, anchored
// at body2's centre: the rows are then independent and a pass can be worked out by hand.
template <class Joint>
struct LoneSlide {
    LoneSlide(ktVec2 position, float angle, float lower, float upper, bool limit) {
        typename Slider<Joint>::Def def;
        def.type = Slider<Joint>::type;
        def.body1 = scene.body({0.0f, 0.0f});
        def.body2 = placeBody(scene, {1.0f, 1.0f}, position, angle);
        def.localAxis1 = {1.0f, 0.0f};
        if constexpr (Slider<Joint>::holdsAngle) {
            def.referenceAngle = 0.0f;
        }
        def.enableLimit = limit;
        def.lowerTranslation = lower;
        def.upperTranslation = upper;
        joint = std::make_unique<Joint>(def);
    }
    ktBody* body() const { return joint->body2; }

    Scene scene;
    std::unique_ptr<Joint> joint;
};

template <class Joint>
class SliderJoint : public ::testing::Test {
protected:
    using Kind = Slider<Joint>;
};

TYPED_TEST_SUITE_P(SliderJoint);

TYPED_TEST_P(SliderJoint, DefinitionDefaultsToAFreeSlideWithUnsetLimitsAndMotor) {
    typename Slider<TypeParam>::Def def;
    EXPECT_EQ(def.type, ktJointType::none);
    EXPECT_EQ(def.localAnchor1, ktVec2());
    EXPECT_EQ(def.localAnchor2, ktVec2());
    EXPECT_EQ(def.localAxis1, ktVec2());
    EXPECT_FALSE(def.enableLimit);
    EXPECT_FALSE(def.enableMotor);
    for (float unset : {def.lowerTranslation, def.upperTranslation, def.maxMotorForce, def.motorSpeed}) {
        EXPECT_TRUE(std::isnan(unset));
    }
}

TYPED_TEST_P(SliderJoint, WorldBuildsItFromItsDefinition) {
    Scene scene;
    ktBody* a = scene.dynamicBody({0.0f, 0.0f}, 0.3f);
    ktBody* b = scene.dynamicBody({2.0f, 1.0f}, -0.2f);
    auto def = slideDef<TypeParam>(a, b, {1.0f, 0.5f}, unit(0.9f));
    def.enableLimit = true;
    def.lowerTranslation = -0.5f;
    def.upperTranslation = 2.0f;
    def.enableMotor = true;
    def.motorSpeed = 1.5f;
    def.maxMotorForce = 1000.0f;
    TypeParam* joint = createSlide<TypeParam>(scene.world, def);
    ASSERT_NE(joint, nullptr);

    EXPECT_EQ(joint->getJointType(), Slider<TypeParam>::type);
    EXPECT_EQ(joint->localAnchor1, def.localAnchor1);
    EXPECT_EQ(joint->localAnchor2, def.localAnchor2);
    EXPECT_EQ(joint->localXAxis1, def.localAxis1);
    EXPECT_EQ(joint->localYAxis1, ktVec2(-def.localAxis1.y, def.localAxis1.x));
    EXPECT_TRUE(joint->isLimitEnabled());
    EXPECT_EQ(joint->getLowerLimit(), -0.5f);
    EXPECT_EQ(joint->getUpperLimit(), 2.0f);
    EXPECT_TRUE(joint->isMotorEnabled());
    EXPECT_EQ(joint->getMotorSpeed(), 1.5f);
    EXPECT_EQ(joint->maxMotorForce, 1000.0f) << "a force, kept as given";
    EXPECT_EQ(joint->limitState, ktLimitState::inactive);
    EXPECT_EQ(joint->getMotorForce(), 0.0f);
    EXPECT_EQ(joint->axis, ktVec2());
    EXPECT_EQ(joint->perp, ktVec2());
    EXPECT_NEAR(joint->getJointTranslation(), 0.0f, 1e-6f);
    for (ktVec2 anchor : {joint->getWorldAnchor1(), joint->getWorldAnchor2()}) {
        EXPECT_NEAR(anchor.x, 1.0f, 1e-5f);
        EXPECT_NEAR(anchor.y, 0.5f, 1e-5f);
    }
}

TYPED_TEST_P(SliderJoint, ADefinitionOfAnotherClassIsRejected) {
    Scene scene;
    ktJointDef def;
    def.type = Slider<TypeParam>::type;
    def.body1 = scene.dynamicBody({0.0f, 0.0f});
    def.body2 = scene.dynamicBody({1.0f, 0.0f});
    try {
        scene.world.createJoint(def);
        ADD_FAILURE() << "built a joint from a base definition";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown joint type.");
    }
    EXPECT_EQ(scene.world.jointCount, 0);
}

// Body2 on a slide from the ground, anchored at its centre: gravity's part along the axis,
// g*(axis . g^), accelerates it, and the rest is held, also for a body that cannot turn. The
// integration is semi-implicit Euler, so after n steps the speed is n*h*a and the distance
// a*h^2*n(n+1)/2.
TYPED_TEST_P(SliderJoint, SlidesAlongAnInclinedAxisAtTheProjectedGravity) {
    struct Incline {
        float axisAngle;
        bool fixedRotation;
    };
    const float pi = std::numbers::pi_v<float>;
    for (Incline c : {Incline{pi / 6.0f, false}, Incline{0.75f * pi, false}, Incline{0.5f * pi, false},
                      Incline{-pi / 5.0f, true}}) {
        Scene scene({0.0f, -10.0f});
        scene.world.setAllowSleep(false);
        ktBodyDef bodyDef({1.0f, 2.0f}, 0.4f);
        bodyDef.allowFreeze = false;
        bodyDef.fixedRotation = c.fixedRotation;
        bodyDef.massData.mass = 2.0f;
        bodyDef.massData.inertia = 0.5f;
        ktBody* slider = scene.world.createBody(bodyDef);
        const ktVec2 axis = unit(c.axisAngle);
        TypeParam* joint =
            createSlide<TypeParam>(scene.world, slideDef<TypeParam>(scene.world.groundBody, slider, {1.0f, 2.0f}, axis));
        const float a = dot(axis, ktVec2(0.0f, -10.0f));

        const int n = 60;
        for (int k = 0; k < n; ++k) {
            scene.world.step(dt, 10, 8);
        }
        const float t = static_cast<float>(n) * dt;
        const ktVec2 moved = slider->worldCenter() - ktVec2(1.0f, 2.0f);
        EXPECT_NEAR(dot(moved, axis), 0.5f * a * dt * t * static_cast<float>(n + 1), 1e-3f) << c.axisAngle;
        EXPECT_NEAR(joint->getJointTranslation(), dot(moved, axis), 1e-5f);
        EXPECT_NEAR(cross(axis, moved), 0.0f, 1e-4f) << "stays on the line";
        EXPECT_NEAR(joint->getJointSpeed(), a * t, 1e-3f);
        EXPECT_NEAR(slider->angle(), 0.4f, 1e-5f);
    }
}

// The motor drives the relative speed along the axis to its target with at most its force, so it
// grows by maxMotorForce*(1/m1 + 1/m2) per second; the reaction keeps the pair's momentum.
TYPED_TEST_P(SliderJoint, MotorReachesItsSpeedNoFasterThanItsForceAllows) {
    struct MotorCase {
        float mass1;  // 0: the ground
        float speed;
        float maxForce;
    };
    for (MotorCase c : {MotorCase{0.0f, 2.0f, 3.0f}, MotorCase{0.0f, -1.0f, 12.0f}, MotorCase{2.0f, 3.0f, 4.0f}}) {
        Scene scene;
        scene.world.setAllowSleep(false);
        const ktVec2 start(1.0f, -1.0f);
        ktBody* base = c.mass1 > 0.0f ? placeBody(scene, {c.mass1, 1.0f}, start) : scene.world.groundBody;
        ktBody* carriage = placeBody(scene, {1.0f, 0.5f}, start);
        auto def = slideDef<TypeParam>(base, carriage, start, {0.6f, 0.8f});
        def.enableMotor = true;
        def.motorSpeed = c.speed;
        def.maxMotorForce = c.maxForce;
        TypeParam* joint = createSlide<TypeParam>(scene.world, def);

        const float rate = c.maxForce * (base->inverseMass + carriage->inverseMass);
        for (int k = 1; k <= 90; ++k) {
            scene.world.step(dt, 10, 8);
            const float reached = std::min(static_cast<float>(k) * dt * rate, std::fabs(c.speed));
            const float expected = std::copysign(reached, c.speed);
            ASSERT_NEAR(joint->getJointSpeed(), expected, 1e-4f * (1.0f + std::fabs(expected))) << "step " << k;
            if (reached < std::fabs(c.speed) - dt * rate) {
                ASSERT_NEAR(joint->getMotorForce(), std::copysign(dt * c.maxForce, c.speed), 1e-5f) << "step " << k;
            }
            if (!base->isStatic) {
                ktVec2 p = base->mass * base->linearVelocity + carriage->mass * carriage->linearVelocity;
                ASSERT_NEAR(length(p), 0.0f, 1e-4f);
            }
        }
        EXPECT_NEAR(joint->getJointSpeed(), c.speed, 1e-4f);
        EXPECT_NEAR(slideRates(*joint).x, 0.0f, 1e-5f);
    }
}

// A body falling along a vertical slide comes to rest on the limit below it (or above it, with
// gravity reversed). A limit only pushes: its accumulated impulse is never negative at the lower
// and never positive at the upper limit. At rest the joint carries the weight.
TYPED_TEST_P(SliderJoint, LimitsStopTheSlideAndOnlyPush) {
    for (float gravity : {-10.0f, 10.0f}) {
        Scene scene({0.0f, gravity});
        ktBody* slider = placeBody(scene, {2.0f, 1.0f}, {0.0f, 0.0f});
        auto def = slideDef<TypeParam>(scene.world.groundBody, slider, {0.0f, 0.0f}, {0.0f, 1.0f});
        def.enableLimit = true;
        def.lowerTranslation = -1.0f;
        def.upperTranslation = 1.0f;
        TypeParam* joint = createSlide<TypeParam>(scene.world, def);
        const bool falls = gravity < 0.0f;
        for (int k = 0; k < 120; ++k) {
            scene.world.step(dt, 10, 8);
            const float pushed = Slider<TypeParam>::limitImpulse(*joint);
            ASSERT_TRUE(falls ? pushed >= 0.0f : pushed <= 0.0f) << "step " << k << " impulse " << pushed;
            ASSERT_GT(joint->getJointTranslation(), -1.1f);
            ASSERT_LT(joint->getJointTranslation(), 1.1f);
        }
        EXPECT_EQ(joint->limitState, falls ? ktLimitState::atLower : ktLimitState::atUpper);
        EXPECT_NEAR(joint->getJointTranslation(), falls ? -1.0f : 1.0f, linearSlop + 1e-5f);
        EXPECT_NEAR(joint->getJointSpeed(), 0.0f, 1e-4f);
        ktVec2 force = joint->getConstraintForce(1.0f / dt);
        EXPECT_NEAR(force.x, 0.0f, 1e-4f);
        EXPECT_NEAR(force.y, -slider->mass * gravity, 1e-3f);
    }
}

// Limits closer than 0.01 hold the translation and silence the motor; the lock state is kept when
// the limit is switched off, so the motor stays silent while the body slides away.
TYPED_TEST_P(SliderJoint, CloseLimitsHoldTheTranslationAndSilenceTheMotorForGood) {
    Scene scene({-10.0f, 0.0f});
    scene.world.setAllowSleep(false);
    ktBody* slider = placeBody(scene, {1.0f, 1.0f}, {0.0f, 0.0f});
    auto def = slideDef<TypeParam>(scene.world.groundBody, slider, {0.0f, 0.0f}, {1.0f, 0.0f});
    def.enableLimit = true;
    def.lowerTranslation = -0.004f;
    def.upperTranslation = 0.004f;
    def.enableMotor = true;
    def.motorSpeed = 3.0f;
    def.maxMotorForce = 100.0f;
    TypeParam* joint = createSlide<TypeParam>(scene.world, def);
    for (int k = 0; k < 60; ++k) {
        scene.world.step(dt, 10, 8);
        ASSERT_EQ(joint->limitState, ktLimitState::equal);
        ASSERT_LT(std::fabs(joint->getJointTranslation()), linearSlop);
        ASSERT_EQ(joint->getMotorForce(), 0.0f);
    }
    joint->enableLimit(false);
    for (int k = 0; k < 30; ++k) {
        scene.world.step(dt, 10, 8);
    }
    EXPECT_EQ(joint->limitState, ktLimitState::equal);
    EXPECT_EQ(joint->getMotorForce(), 0.0f);
    EXPECT_LT(joint->getJointTranslation(), -0.5f) << "nothing holds the body any more";
}

// Carried impulses are scaled by dtRatio and applied again, the motor's only while it is on. The
// body rests past the lower limit, where the limit impulse is carried over.
TYPED_TEST_P(SliderJoint, WarmStartingScalesAndReappliesTheCarriedImpulses) {
    struct WarmCase {
        bool warmStarting;
        float dtRatio;
        bool motorEnabled;
    };
    for (WarmCase c : {WarmCase{true, 1.0f, true}, WarmCase{true, 0.5f, true}, WarmCase{true, 2.0f, false},
                       WarmCase{false, 1.0f, true}}) {
        LoneSlide<TypeParam> rig({-1.2f, 0.0f}, 0.0f, -1.0f, 1.0f, true);
        rig.joint->limitState = ktLimitState::atLower;
        rig.joint->motorEnabled = c.motorEnabled;
        rig.joint->impulse.x = 0.3f;
        Slider<TypeParam>::limitImpulse(*rig.joint) = 0.1f;
        rig.joint->motorImpulse = 0.4f;
        rig.joint->prepareConstraints(stepRecord(c.warmStarting, c.dtRatio));

        const float r = c.warmStarting ? c.dtRatio : 0.0f;
        const float motor = c.motorEnabled ? 0.4f * r : 0.0f;
        EXPECT_FLOAT_EQ(rig.joint->impulse.x, 0.3f * r);
        EXPECT_FLOAT_EQ(Slider<TypeParam>::limitImpulse(*rig.joint), 0.1f * r);
        EXPECT_FLOAT_EQ(rig.joint->getMotorForce(), motor);
        // Unit mass; axis x, perpendicular y.
        EXPECT_FLOAT_EQ(rig.body()->linearVelocity.x, motor + 0.1f * r);
        EXPECT_FLOAT_EQ(rig.body()->linearVelocity.y, 0.3f * r);
        EXPECT_EQ(rig.body()->angularVelocity, 0.0f);
        EXPECT_EQ(rig.joint->body1->linearVelocity, ktVec2()) << "a static body is not moved";
    }
}

// While the limit is off the state stays where it was, and its impulse is dropped so that warm
// starting does not keep pushing.
TYPED_TEST_P(SliderJoint, DisabledLimitFreezesTheStateAndDropsItsImpulse) {
    LoneSlide<TypeParam> rig({3.0f, 0.0f}, 0.0f, -1.0f, 1.0f, false);
    rig.joint->limitState = ktLimitState::atLower;
    Slider<TypeParam>::limitImpulse(*rig.joint) = 0.25f;
    rig.joint->prepareConstraints(stepRecord(true));
    EXPECT_EQ(rig.joint->limitState, ktLimitState::atLower);
    EXPECT_EQ(Slider<TypeParam>::limitImpulse(*rig.joint), 0.0f);
    EXPECT_EQ(rig.body()->linearVelocity, ktVec2());
}

// The state follows the translation; the limit impulse survives only staying at the same limit or
// a lock.
TYPED_TEST_P(SliderJoint, LimitStateFollowsTheTranslationAndResetsTheImpulseOnChange) {
    struct Transition {
        ktLimitState before;
        float translation;
        float lower;
        float upper;
        ktLimitState after;
        bool keepsImpulse;
    };
    using S = ktLimitState;
    for (Transition c : {Transition{S::inactive, -0.5f, -0.5f, 0.5f, S::atLower, false},
                         Transition{S::atLower, -0.6f, -0.5f, 0.5f, S::atLower, true},
                         Transition{S::atUpper, -0.6f, -0.5f, 0.5f, S::atLower, false},
                         Transition{S::atUpper, 0.5f, -0.5f, 0.5f, S::atUpper, true},
                         Transition{S::atLower, 0.7f, -0.5f, 0.5f, S::atUpper, false},
                         Transition{S::atUpper, 0.1f, -0.5f, 0.5f, S::inactive, false},
                         Transition{S::atLower, 0.3f, 0.2f, 0.209f, S::equal, true},
                         Transition{S::inactive, 0.2f, 0.2f, 0.211f, S::atLower, false}}) {
        LoneSlide<TypeParam> rig({c.translation, 0.0f}, 0.0f, c.lower, c.upper, true);
        rig.joint->limitState = c.before;
        Slider<TypeParam>::limitImpulse(*rig.joint) = 0.25f;
        rig.joint->prepareConstraints(stepRecord(true));
        EXPECT_EQ(rig.joint->limitState, c.after) << c.translation << " in " << c.lower << ", " << c.upper;
        EXPECT_EQ(Slider<TypeParam>::limitImpulse(*rig.joint), c.keepsImpulse ? 0.25f : 0.0f) << c.translation;
    }
}

// With the limit off a pass corrects only the offset across the axis (and, for a joint that
// holds it, the relative angle); the translation along the axis is left alone.
TYPED_TEST_P(SliderJoint, PositionPassWithoutLimitCorrectsOnlyTheOffsetAcrossTheAxis) {
    LoneSlide<TypeParam> rig({0.7f, 0.1f}, 0.05f, 0.0f, 0.0f, false);
    rig.joint->prepareConstraints(stepRecord(false));
    EXPECT_FALSE(rig.joint->solvePositionPass(contactBaumgarte));
    EXPECT_NEAR(rig.body()->worldCenter().x, 0.7f, 1e-6f);
    EXPECT_NEAR(rig.body()->worldCenter().y, 0.0f, 1e-6f);
    EXPECT_NEAR(rig.body()->angle(), Slider<TypeParam>::holdsAngle ? 0.0f : 0.05f, 1e-6f);
    EXPECT_EQ(rig.body()->position(), rig.body()->worldCenter()) << "transform follows the sweep";
}

// A pass pushes a translation past a limit back less the slop and by at most 0.2; locked limits
// hold it between them. Success means the error was within the slop before the pass.
TYPED_TEST_P(SliderJoint, PositionPassPushesBackPastTheLimitByAtMostTheMaximumCorrection) {
    struct Violation {
        float lower;
        float upper;
        float translation;
        float move;
        bool solved;
    };
    for (Violation c : {Violation{0.0f, 1.0f, -0.1f, 0.095f, false}, Violation{0.0f, 1.0f, -0.5f, 0.2f, false},
                        Violation{0.0f, 1.0f, -0.003f, 0.0f, true}, Violation{0.0f, 1.0f, 1.1f, -0.095f, false},
                        Violation{0.0f, 1.0f, 1.6f, -0.2f, false}, Violation{0.0f, 1.0f, 1.004f, 0.0f, true},
                        Violation{0.0f, 1.0f, 0.5f, 0.0f, true}, Violation{-0.002f, 0.002f, 0.1f, -0.1f, false},
                        Violation{-0.002f, 0.002f, -0.004f, 0.004f, true},
                        Violation{-0.002f, 0.002f, 0.5f, -0.2f, false},
                        Violation{0.5f, 0.504f, 0.6f, -0.098f, false}}) {
        LoneSlide<TypeParam> rig({c.translation, 0.0f}, 0.0f, c.lower, c.upper, true);
        rig.joint->prepareConstraints(stepRecord(false));
        EXPECT_EQ(rig.joint->solvePositionPass(contactBaumgarte), c.solved) << c.translation;
        EXPECT_NEAR(rig.body()->worldCenter().x - c.translation, c.move, 1e-6f) << c.translation;
        EXPECT_EQ(rig.body()->worldCenter().y, 0.0f);
        EXPECT_EQ(rig.body()->angle(), 0.0f);
    }
}

// Two moving, turned bodies with centres off their origins, on a slide between off-centre
// anchors. The rows are linear in the velocities, so one pass stops anchor 2 leaving the line
// (and with locked limits moving along it); the impulses are internal, so momentum is kept.
TYPED_TEST_P(SliderJoint, OneVelocityPassHoldsTheAnchorOnTheLineAndKeepsMomentum) {
    for (bool locked : {false, true}) {
        Scene scene;
        ktBody* a = placeBody(scene, {1.0f, 0.5f}, {0.0f, 0.0f}, 0.4f, {0.1f, 0.2f});
        ktBody* b = placeBody(scene, {2.0f, 0.3f}, {2.0f, 1.0f}, -0.7f, {-0.2f, 0.05f});
        a->linearVelocity = {1.0f, -2.0f};
        a->angularVelocity = 0.7f;
        b->linearVelocity = {-0.5f, 0.3f};
        b->angularVelocity = -1.2f;
        auto def = slideDef<TypeParam>(a, b, {1.2f, 0.3f}, unit(0.5f));
        def.localAnchor2 = b->localPoint({1.6f, 0.8f});
        def.enableLimit = locked;
        def.lowerTranslation = -0.004f;
        def.upperTranslation = 0.004f;
        TypeParam joint(def);
        ASSERT_GT(std::fabs(slideRates(joint).x), 0.5f);
        const ktVec3 before = jointrig::momentum({a, b});

        joint.prepareConstraints(stepRecord(false));
        joint.solveVelocityPass(stepRecord(false));
        EXPECT_NEAR(slideRates(joint).x, 0.0f, 1e-5f) << locked;
        if (locked) {
            EXPECT_NEAR(slideRates(joint).y, 0.0f, 1e-5f);
        }
        EXPECT_NEAR(joint.getJointSpeed(), slideRates(joint).y, 1e-5f);
        if constexpr (Slider<TypeParam>::holdsAngle) {
            EXPECT_NEAR(b->angularVelocity - a->angularVelocity, 0.0f, 1e-5f);
        }
        jointrig::expectNear(jointrig::momentum({a, b}), before, 1e-5f);
    }
}

// Every setter wakes both bodies before it changes its field.
TYPED_TEST_P(SliderJoint, SettersWakeBothBodies) {
    const std::vector<std::function<void(TypeParam&)>> setters = {
        [](TypeParam& j) { j.enableLimit(true); },   [](TypeParam& j) { j.setLimits(-1.0f, 2.0f); },
        [](TypeParam& j) { j.enableMotor(true); },   [](TypeParam& j) { j.setMotorSpeed(4.0f); },
        [](TypeParam& j) { j.setMaxMotorForce(8.0f); },
    };
    for (size_t k = 0; k < setters.size(); ++k) {
        LoneSlide<TypeParam> rig({0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, false);
        rig.joint->body1->sleep();
        rig.body()->sleep();
        setters[k](*rig.joint);
        EXPECT_FALSE(rig.joint->body1->isSleeping()) << k;
        EXPECT_FALSE(rig.body()->isSleeping()) << k;
    }
    LoneSlide<TypeParam> rig({0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, false);
    for (const auto& set : setters) {
        set(*rig.joint);
    }
    EXPECT_TRUE(rig.joint->isLimitEnabled());
    EXPECT_EQ(rig.joint->getLowerLimit(), -1.0f);
    EXPECT_EQ(rig.joint->getUpperLimit(), 2.0f);
    EXPECT_TRUE(rig.joint->isMotorEnabled());
    EXPECT_EQ(rig.joint->getMotorSpeed(), 4.0f);
    EXPECT_EQ(rig.joint->maxMotorForce, 8.0f) << "a force, kept as given";
}

// A bead on a rod that spins at a rate nothing can change (the rod has no inverse inertia and a
// mass far above the bead's) slides out as s0 cosh(w t): the growth is the mechanics', without
// bound, which is why a program that spins such a rod may run its bodies out of float's range.
TYPED_TEST_P(SliderJoint, BeadOnARodSpinningAtAFixedRateSlidesOutAsCosh) {
    Scene scene;
    scene.world.setAllowSleep(false);
    const float spin = 2.0f, s0 = 1.0f;
    ktBody* rod = placeBody(scene, {1e6f, 0.0f}, {0.0f, 0.0f});
    ktBody* bead = placeBody(scene, {1.0f, 0.1f}, {s0, 0.0f});
    createSlide<TypeParam>(scene.world, slideDef<TypeParam>(rod, bead, bead->worldCenter(), {1.0f, 0.0f}));
    expectFlungOutAsCosh(scene.world, rod, bead, spin, s0);
    EXPECT_FLOAT_EQ(rod->angularVelocity, spin);
}

REGISTER_TYPED_TEST_SUITE_P(SliderJoint, DefinitionDefaultsToAFreeSlideWithUnsetLimitsAndMotor,
                            WorldBuildsItFromItsDefinition, ADefinitionOfAnotherClassIsRejected,
                            SlidesAlongAnInclinedAxisAtTheProjectedGravity,
                            MotorReachesItsSpeedNoFasterThanItsForceAllows, LimitsStopTheSlideAndOnlyPush,
                            CloseLimitsHoldTheTranslationAndSilenceTheMotorForGood,
                            WarmStartingScalesAndReappliesTheCarriedImpulses,
                            DisabledLimitFreezesTheStateAndDropsItsImpulse,
                            LimitStateFollowsTheTranslationAndResetsTheImpulseOnChange,
                            PositionPassWithoutLimitCorrectsOnlyTheOffsetAcrossTheAxis,
                            PositionPassPushesBackPastTheLimitByAtMostTheMaximumCorrection,
                            OneVelocityPassHoldsTheAnchorOnTheLineAndKeepsMomentum, SettersWakeBothBodies,
                            BeadOnARodSpinningAtAFixedRateSlidesOutAsCosh);

}  // namespace slidercases
