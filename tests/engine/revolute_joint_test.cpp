#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

using jointrig::dt;
using jointrig::Inertia;
using jointrig::placeBody;
using jointrig::stepRecord;
using testscene::Scene;

namespace {

constexpr float g = 10.0f;
constexpr float pi = std::numbers::pi_v<float>;
const float slop = static_cast<float>(angularSlop);
const float maxCorrection = static_cast<float>(maxAngularCorrection);

// A pin at the world point pivot, anchored in both bodies where they stand now.
ktRevoluteJointDef pinDef(ktBody* body1, ktBody* body2, ktVec2 pivot) {
    ktRevoluteJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = body1;
    def.body2 = body2;
    def.localAnchor1 = body1->localPoint(pivot);
    def.localAnchor2 = body2->localPoint(pivot);
    def.referenceAngle = body2->angle() - body1->angle();
    return def;
}

ktRevoluteJoint* createPin(ktWorld& world, const ktRevoluteJointDef& def) {
    auto* joint = dynamic_cast<ktRevoluteJoint*>(world.createJoint(def));
    EXPECT_NE(joint, nullptr);
    return joint;
}

void run(Scene& scene, int steps, const std::function<void()>& afterStep = [] {}) {
    for (int k = 0; k < steps; ++k) {
        scene.world.step(dt, 10, 8);
        afterStep();
    }
}

// A thin bar of half-length halfLength hung from its upper end at pivot, turned by angle.
ktBody* hangBar(Scene& scene, ktVec2 pivot, float halfLength, float angle) {
    ktBodyDef def(pivot + halfLength * ktVec2(std::sin(angle), -std::cos(angle)), angle);
    def.allowFreeze = false;
    ktBody* bar = scene.world.createBody(def);
    testscene::addBox(bar, 0.05f, halfLength);
    bar->setMassFromShapes();
    return bar;
}

TEST(RevoluteJointDef, DefaultsToAFreePinWithUnsetLimitsAndMotor) {
    ktRevoluteJointDef def;
    EXPECT_EQ(def.type, ktJointType::none);
    EXPECT_EQ(def.localAnchor1, ktVec2());
    EXPECT_EQ(def.localAnchor2, ktVec2());
    EXPECT_EQ(def.referenceAngle, 0.0f);
    EXPECT_FALSE(def.enableLimit);
    EXPECT_FALSE(def.enableMotor);
    for (float unset : {def.lowerAngle, def.upperAngle, def.motorSpeed, def.maxMotorTorque}) {
        EXPECT_TRUE(std::isnan(unset));
    }
}

TEST(RevoluteJoint, WorldBuildsItFromARevoluteDefinition) {
    Scene scene;
    ktBody* a = scene.dynamicBody({0.0f, 0.0f}, 0.2f);
    ktBody* b = scene.dynamicBody({2.0f, 1.0f}, -0.4f);
    ktRevoluteJointDef def = pinDef(a, b, {1.0f, 1.5f});
    def.enableLimit = true;
    def.lowerAngle = -0.5f;
    def.upperAngle = 0.75f;
    def.enableMotor = true;
    def.motorSpeed = 2.0f;
    def.maxMotorTorque = 30.0f;
    ktRevoluteJoint* joint = createPin(scene.world, def);
    ASSERT_NE(joint, nullptr);

    EXPECT_EQ(joint->getJointType(), ktJointType::revolute);
    EXPECT_EQ(joint->getLocalAnchor1(), def.localAnchor1);
    EXPECT_EQ(joint->getLocalAnchor2(), def.localAnchor2);
    EXPECT_EQ(joint->referenceAngle, -0.6f);
    EXPECT_TRUE(joint->isLimitEnabled());
    EXPECT_EQ(joint->getLowerLimit(), -0.5f);
    EXPECT_EQ(joint->getUpperLimit(), 0.75f);
    EXPECT_TRUE(joint->isMotorEnabled());
    EXPECT_EQ(joint->getMotorSpeed(), 2.0f);
    EXPECT_EQ(joint->maxMotorTorque, 30.0f);
    EXPECT_EQ(joint->limitState, ktLimitState::inactive);
    EXPECT_EQ(joint->getMotorTorque(), 0.0f);
    EXPECT_NEAR(joint->getJointAngle(), 0.0f, 1e-6f);
    for (ktVec2 anchor : {joint->getWorldAnchor1(), joint->getWorldAnchor2()}) {
        EXPECT_NEAR(anchor.x, 1.0f, 1e-5f);
        EXPECT_NEAR(anchor.y, 1.5f, 1e-5f);
    }
}

TEST(RevoluteJoint, ADefinitionOfAnotherClassIsRejected) {
    Scene scene;
    ktJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = scene.dynamicBody({0.0f, 0.0f});
    def.body2 = scene.dynamicBody({1.0f, 0.0f});
    try {
        scene.world.createJoint(def);
        ADD_FAILURE() << "built a revolute joint from a base definition";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown joint type.");
    }
    EXPECT_EQ(scene.world.jointCount, 0);
}

// A bar hinged at its end swings as a physical pendulum: 2*pi*sqrt(I_pivot / (m*g*d)), with the
// inertia about the pivot and d the distance from the pivot to the centre of mass.
TEST(RevoluteJoint, HingedBarSwingsWithThePeriodOfAPhysicalPendulum) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    const ktVec2 pivot(0.0f, 10.0f);
    const float halfLength = 1.0f;
    ktBody* bar = hangBar(scene, pivot, halfLength, 0.05f);
    createPin(scene.world, pinDef(scene.world.groundBody, bar, pivot));

    std::vector<float> x;
    run(scene, 60 * 12, [&] { x.push_back(bar->worldCenter().x - pivot.x); });
    std::vector<float> crossings;
    for (size_t k = 1; k < x.size(); ++k) {
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            crossings.push_back(dt * (static_cast<float>(k - 1) + x[k - 1] / (x[k - 1] - x[k])));
        }
    }
    ASSERT_GE(crossings.size(), 4u);
    const float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
    const float pivotInertia = bar->inertia + bar->mass * halfLength * halfLength;
    const float expected = 2.0f * pi * std::sqrt(pivotInertia / (bar->mass * g * halfLength));
    EXPECT_NEAR(period, expected, 0.002f * expected);
    EXPECT_LT(length(bar->worldPoint({0.0f, halfLength}) - pivot), linearSlop) << "the pin holds";
}

// At rest the pin carries the weight: m*g upwards on body2, and the limit applies no torque.
TEST(RevoluteJoint, HangingBarFeelsItsWeightThroughTheConstraintForce) {
    Scene scene({0.0f, -g});
    const ktVec2 pivot(0.0f, 10.0f);
    ktBody* bar = hangBar(scene, pivot, 0.8f, 0.0f);
    ktRevoluteJoint* pin = createPin(scene.world, pinDef(scene.world.groundBody, bar, pivot));
    run(scene, 20);
    ktVec2 force = pin->getConstraintForce(1.0f / dt);
    EXPECT_NEAR(force.x, 0.0f, 1e-4f);
    EXPECT_NEAR(force.y, bar->mass * g, 1e-3f * bar->mass * g);
    EXPECT_EQ(pin->getConstraintTorque(1.0f / dt), 0.0f);
}

struct MotorCase {
    Inertia wheel1;  // mass 0: the ground
    Inertia wheel2;
    float speed;
    float maxTorque;
};

class RevoluteJointMotor : public ::testing::TestWithParam<MotorCase> {};

// Two wheels pinned at their centres: the motor turns one against the other with at most its
// torque, so the relative speed grows by maxTorque*(1/I1 + 1/I2) per second until it reaches the
// target, and the angular momentum of the pair stays zero.
TEST_P(RevoluteJointMotor, ReachesItsSpeedNoFasterThanItsTorqueAllows) {
    const MotorCase c = GetParam();
    Scene scene;
    scene.world.setAllowSleep(false);
    ktBody* wheel1 = c.wheel1.mass > 0.0f ? placeBody(scene, c.wheel1, {1.0f, 2.0f}) : scene.world.groundBody;
    ktBody* wheel2 = placeBody(scene, c.wheel2, {1.0f, 2.0f});
    ktRevoluteJointDef def = pinDef(wheel1, wheel2, {1.0f, 2.0f});
    def.enableMotor = true;
    def.motorSpeed = c.speed;
    def.maxMotorTorque = c.maxTorque;
    ktRevoluteJoint* motor = createPin(scene.world, def);

    const float rate = c.maxTorque * (wheel1->inverseInertia + wheel2->inverseInertia);
    for (int k = 1; k <= 120; ++k) {
        scene.world.step(dt, 10, 8);
        const float expected = std::copysign(std::min(static_cast<float>(k) * dt * rate, std::fabs(c.speed)), c.speed);
        ASSERT_NEAR(motor->getJointSpeed(), expected, 1e-4f * (1.0f + std::fabs(expected))) << "step " << k;
        if (std::fabs(expected) < std::fabs(c.speed) - dt * rate) {
            // Still accelerating: the raw impulse of a step at the cap.
            ASSERT_NEAR(motor->getMotorTorque(), std::copysign(dt * c.maxTorque, c.speed), 1e-5f) << "step " << k;
        }
        const float spin = wheel1->inertia * wheel1->angularVelocity + wheel2->inertia * wheel2->angularVelocity;
        if (!wheel1->isStatic) {
            ASSERT_NEAR(spin, 0.0f, 1e-4f);
        }
    }
    EXPECT_NEAR(motor->getJointSpeed(), c.speed, 1e-4f);
    EXPECT_LT(length(motor->getWorldAnchor2() - motor->getWorldAnchor1()), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Wheels, RevoluteJointMotor,
                         ::testing::Values(MotorCase{{}, {1.0f, 0.5f}, 3.0f, 1.0f},
                                           MotorCase{{}, {2.0f, 2.0f}, -4.0f, 10.0f},
                                           MotorCase{{1.0f, 1.0f}, {1.0f, 0.25f}, 6.0f, 2.0f}));

struct LimitCase {
    float motorSpeed;  // 0 with the motor off
    float gravity;
    ktLimitState restState;
    float restAngle;
};

class RevoluteJointLimit : public ::testing::TestWithParam<LimitCase> {};

// A horizontal bar hinged at its end, let fall or driven up by its motor, comes to rest on the
// limit in its way. The limit takes hold in the step after the bar reaches it, so it may pass by
// one step's turn; at rest it is within the angular slop.
TEST_P(RevoluteJointLimit, StopsTheBarAtTheLimit) {
    const LimitCase c = GetParam();
    Scene scene({0.0f, c.gravity});
    const ktVec2 pivot(0.0f, 5.0f);
    ktBody* bar = hangBar(scene, pivot, 1.0f, 0.5f * pi);
    ktRevoluteJointDef def = pinDef(scene.world.groundBody, bar, pivot);
    def.enableLimit = true;
    def.lowerAngle = -0.4f;
    def.upperAngle = 0.6f;
    def.enableMotor = c.motorSpeed != 0.0f;
    def.motorSpeed = c.motorSpeed;
    def.maxMotorTorque = 50.0f;
    ktRevoluteJoint* hinge = createPin(scene.world, def);

    const float oneStep = 3.6f * dt;
    run(scene, 180, [&] {
        ASSERT_GE(hinge->getJointAngle(), def.lowerAngle - oneStep);
        ASSERT_LE(hinge->getJointAngle(), def.upperAngle + oneStep);
    });
    EXPECT_EQ(hinge->limitState, c.restState);
    EXPECT_NEAR(hinge->getJointAngle(), c.restAngle, slop + 1e-5f);
    EXPECT_NEAR(hinge->getJointSpeed(), 0.0f, 1e-3f);
    EXPECT_LT(length(hinge->getWorldAnchor2() - hinge->getWorldAnchor1()), linearSlop);
}

INSTANTIATE_TEST_SUITE_P(Limits, RevoluteJointLimit,
                         ::testing::Values(LimitCase{0.0f, -g, ktLimitState::atLower, -0.4f},
                                           LimitCase{0.0f, g, ktLimitState::atUpper, 0.6f},
                                           LimitCase{3.0f, -g, ktLimitState::atUpper, 0.6f},
                                           LimitCase{-3.0f, g, ktLimitState::atLower, -0.4f}));

// Limits closer than 4 degrees lock the angle and silence the motor; the lock state is kept when
// the limit is switched off, so the motor stays silent while the bar falls free.
TEST(RevoluteJoint, CloseLimitsHoldTheAngleAndSilenceTheMotorForGood) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    const ktVec2 pivot(0.0f, 5.0f);
    ktBody* bar = hangBar(scene, pivot, 1.0f, 0.5f * pi);
    ktRevoluteJointDef def = pinDef(scene.world.groundBody, bar, pivot);
    def.enableLimit = true;
    def.lowerAngle = -0.03f;
    def.upperAngle = 0.03f;
    def.enableMotor = true;
    def.motorSpeed = 5.0f;
    def.maxMotorTorque = 100.0f;
    ktRevoluteJoint* hinge = createPin(scene.world, def);

    run(scene, 120, [&] {
        ASSERT_EQ(hinge->limitState, ktLimitState::equal);
        ASSERT_NEAR(hinge->getJointAngle(), 0.0f, slop);
        ASSERT_EQ(hinge->getMotorTorque(), 0.0f);
    });

    hinge->enableLimit(false);
    run(scene, 30);
    EXPECT_EQ(hinge->limitState, ktLimitState::equal);
    EXPECT_EQ(hinge->getMotorTorque(), 0.0f);
    EXPECT_LT(hinge->getJointAngle(), -0.5f) << "nothing holds the bar up any more";
}

// A body pinned to the static ground at its own centre, unit mass and inertia, so that the point
// rows and the angle row are independent and a pass can be worked out by hand.
struct LoneHinge {
    explicit LoneHinge(float angle, float lower = -1.0f, float upper = 1.0f, bool limit = true) {
        ktRevoluteJointDef def;
        def.type = ktJointType::revolute;
        def.body1 = scene.body({0.0f, 0.0f});
        def.body2 = placeBody(scene, {1.0f, 1.0f}, {0.0f, 0.0f}, angle);
        def.enableLimit = limit;
        def.lowerAngle = lower;
        def.upperAngle = upper;
        joint = std::make_unique<ktRevoluteJoint>(def);
    }
    ktBody* body() const { return joint->body2; }

    Scene scene;
    std::unique_ptr<ktRevoluteJoint> joint;
};

struct PushCase {
    float angle;       // past the lower limit 0 or the upper limit 1
    float carried;     // limit impulse carried over from the last step
    float spin;        // angular velocity before the step
    float spinAfter;   // after warm starting and one pass
    float impulseAfter;
};

class RevoluteJointLimitPush : public ::testing::TestWithParam<PushCase> {};

// At a limit a pass stops the spin into it without adding to the accumulated impulse; a pass that
// would pull releases the carried impulse instead, and the accumulated impulse drops to zero.
TEST_P(RevoluteJointLimitPush, PushesWithoutAccumulatingAndReleasesInsteadOfPulling) {
    const PushCase c = GetParam();
    LoneHinge rig(c.angle, 0.0f, 1.0f);
    rig.joint->limitState = c.angle < 0.0f ? ktLimitState::atLower : ktLimitState::atUpper;
    rig.joint->impulse = ktVec3(0.0f, 0.0f, c.carried);
    rig.body()->angularVelocity = c.spin;
    rig.joint->prepareConstraints(stepRecord(true));
    rig.joint->solveVelocityPass(stepRecord(true));
    EXPECT_NEAR(rig.body()->angularVelocity, c.spinAfter, 1e-6f);
    EXPECT_FLOAT_EQ(rig.joint->impulse.z, c.impulseAfter);
    EXPECT_EQ(rig.body()->linearVelocity, ktVec2());
}

INSTANTIATE_TEST_SUITE_P(
    PushAndRelease, RevoluteJointLimitPush,
    ::testing::Values(PushCase{-0.1f, 0.0f, -1.0f, 0.0f, 0.0f}, PushCase{-0.1f, 0.0f, 1.0f, 1.0f, 0.0f},
                      PushCase{-0.1f, 0.5f, -1.0f, 0.0f, 0.5f}, PushCase{-0.1f, 0.5f, 1.0f, 1.0f, 0.0f},
                      PushCase{1.1f, 0.0f, 1.0f, 0.0f, 0.0f}, PushCase{1.1f, -0.5f, 1.0f, 0.0f, -0.5f},
                      PushCase{1.1f, -0.5f, -1.0f, -1.0f, 0.0f}));

struct LimitTransitionCase {
    ktLimitState before;
    float angle;
    float lower;
    float upper;
    ktLimitState after;
    bool keepsImpulse;
};

class RevoluteJointLimitState : public ::testing::TestWithParam<LimitTransitionCase> {};

// The state follows the angle; the limit impulse survives only staying at the same limit or a lock.
TEST_P(RevoluteJointLimitState, FollowsTheAngleAndResetsTheImpulseOnChange) {
    const LimitTransitionCase c = GetParam();
    LoneHinge rig(c.angle, c.lower, c.upper);
    rig.joint->limitState = c.before;
    rig.joint->impulse = ktVec3(0.0f, 0.0f, 0.25f);
    rig.joint->prepareConstraints(stepRecord(true));
    EXPECT_EQ(rig.joint->limitState, c.after);
    EXPECT_EQ(rig.joint->impulse.z, c.keepsImpulse ? 0.25f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, RevoluteJointLimitState,
    ::testing::Values(
        LimitTransitionCase{ktLimitState::inactive, -0.5f, -0.5f, 0.5f, ktLimitState::atLower, false},
        LimitTransitionCase{ktLimitState::atLower, -0.6f, -0.5f, 0.5f, ktLimitState::atLower, true},
        LimitTransitionCase{ktLimitState::atUpper, -0.6f, -0.5f, 0.5f, ktLimitState::atLower, false},
        LimitTransitionCase{ktLimitState::atUpper, 0.5f, -0.5f, 0.5f, ktLimitState::atUpper, true},
        LimitTransitionCase{ktLimitState::atLower, 0.7f, -0.5f, 0.5f, ktLimitState::atUpper, false},
        LimitTransitionCase{ktLimitState::atLower, 0.1f, -0.5f, 0.5f, ktLimitState::inactive, false},
        LimitTransitionCase{ktLimitState::atLower, 0.3f, 0.2f, 0.2f + 0.069f, ktLimitState::equal, true},
        LimitTransitionCase{ktLimitState::inactive, 0.2f, 0.2f, 0.2f + 0.07f, ktLimitState::atLower, false}));

// While the limit is off the state stays where it was, whatever the angle, and its impulse is
// dropped so that warm starting does not keep pushing.
TEST(RevoluteJoint, DisabledLimitFreezesTheStateAndDropsItsImpulse) {
    LoneHinge rig(2.0f, -0.5f, 0.5f, false);
    rig.joint->limitState = ktLimitState::atLower;
    rig.joint->impulse = ktVec3(0.0f, 0.0f, 0.25f);
    rig.joint->prepareConstraints(stepRecord(true));
    EXPECT_EQ(rig.joint->limitState, ktLimitState::atLower);
    EXPECT_EQ(rig.joint->impulse.z, 0.0f);
    EXPECT_EQ(rig.body()->angularVelocity, 0.0f);
}

struct AngleCorrectionCase {
    float lower;
    float upper;
    float angle;
    float turn;
    bool solved;
};

class RevoluteJointAngleCorrection : public ::testing::TestWithParam<AngleCorrectionCase> {};

// A pass turns a limit violation back less the slop and at most 8 degrees; locked limits are
// held between them. Success means the violation was within the slop before the pass.
TEST_P(RevoluteJointAngleCorrection, TurnsBackPastTheSlopByAtMostTheMaximumCorrection) {
    const AngleCorrectionCase c = GetParam();
    LoneHinge rig(c.angle, c.lower, c.upper);
    rig.joint->prepareConstraints(stepRecord(false));
    EXPECT_EQ(rig.joint->solvePositionPass(contactBaumgarte), c.solved);
    EXPECT_NEAR(rig.body()->angle() - c.angle, c.turn, 1e-6f);
    EXPECT_NEAR(rig.body()->position().x, 0.0f, 1e-6f);
    EXPECT_NEAR(rig.body()->position().y, 0.0f, 1e-6f);
    EXPECT_NEAR(rig.body()->transform.rotation.col1.x, std::cos(rig.body()->angle()), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Violations, RevoluteJointAngleCorrection,
    ::testing::Values(AngleCorrectionCase{0.0f, 1.0f, -0.1f, 0.1f - slop, false},
                      AngleCorrectionCase{0.0f, 1.0f, -0.5f, maxCorrection, false},
                      AngleCorrectionCase{0.0f, 1.0f, -0.02f, 0.0f, true},
                      AngleCorrectionCase{0.0f, 1.0f, 1.1f, -(0.1f - slop), false},
                      AngleCorrectionCase{0.0f, 1.0f, 1.5f, -maxCorrection, false},
                      AngleCorrectionCase{0.0f, 1.0f, 0.5f, 0.0f, true},
                      AngleCorrectionCase{-0.01f, 0.01f, 0.03f, -0.03f, true},
                      AngleCorrectionCase{-0.01f, 0.01f, -0.3f, maxCorrection, false},
                      AngleCorrectionCase{0.4f, 0.4f, 0.45f, -0.05f, false}));

struct PointCorrectionCase {
    ktVec2 separation;
    float centreMove;  // along x
    float turn;
    bool solved;
};

class RevoluteJointPointCorrection : public ::testing::TestWithParam<PointCorrectionCase> {};

// Body2 hangs from the pin by an arm of length 1 above its centre, unit mass and inertia, so the
// linearised point rows move its centre by half an error across the arm and turn it by the other
// half. A separation over 0.05 is first halved by moving the centre alone. Success is judged on
// the separation before the pass.
TEST_P(RevoluteJointPointCorrection, HalvesALargeSeparationBeforeTheLinearCorrection) {
    const PointCorrectionCase c = GetParam();
    Scene scene;
    ktRevoluteJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = scene.body({0.0f, 0.0f});
    def.body2 = placeBody(scene, {1.0f, 1.0f}, ktVec2(0.0f, -1.0f) + c.separation);
    def.localAnchor2 = {0.0f, 1.0f};
    ktRevoluteJoint joint(def);
    joint.prepareConstraints(stepRecord(false));
    EXPECT_EQ(joint.solvePositionPass(contactBaumgarte), c.solved);
    EXPECT_NEAR(def.body2->worldCenter().x - c.separation.x, c.centreMove, 1e-6f);
    EXPECT_NEAR(def.body2->angle(), c.turn, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Separations, RevoluteJointPointCorrection,
                         ::testing::Values(PointCorrectionCase{{0.04f, 0.0f}, -0.02f, 0.02f, false},
                                           PointCorrectionCase{{0.2f, 0.0f}, -0.15f, 0.05f, false},
                                           PointCorrectionCase{{0.004f, 0.0f}, -0.002f, 0.002f, true},
                                           PointCorrectionCase{{0.006f, 0.0f}, -0.003f, 0.003f, false}));

struct WarmStartCase {
    bool warmStarting;
    float dtRatio;
    bool motorEnabled;
};

class RevoluteJointWarmStart : public ::testing::TestWithParam<WarmStartCase> {};

// Carried impulses are scaled by dtRatio and applied again, the motor's only while it is on.
// The body rests past the lower limit, where the limit impulse is carried over.
TEST_P(RevoluteJointWarmStart, ScalesAndReappliesTheCarriedImpulses) {
    const WarmStartCase c = GetParam();
    LoneHinge rig(-1.2f, -1.0f, 1.0f);
    rig.joint->limitState = ktLimitState::atLower;
    rig.joint->motorEnabled = c.motorEnabled;
    rig.joint->impulse = ktVec3(0.3f, -0.2f, 0.1f);
    rig.joint->motorImpulse = 0.4f;
    rig.joint->prepareConstraints(stepRecord(c.warmStarting, c.dtRatio));

    const float r = c.warmStarting ? c.dtRatio : 0.0f;
    const float motor = c.motorEnabled ? 0.4f * r : 0.0f;
    EXPECT_FLOAT_EQ(rig.joint->impulse.x, 0.3f * r);
    EXPECT_FLOAT_EQ(rig.joint->impulse.y, -0.2f * r);
    EXPECT_FLOAT_EQ(rig.joint->impulse.z, 0.1f * r);
    EXPECT_FLOAT_EQ(rig.joint->getMotorTorque(), motor);
    EXPECT_FLOAT_EQ(rig.body()->linearVelocity.x, 0.3f * r);
    EXPECT_FLOAT_EQ(rig.body()->linearVelocity.y, -0.2f * r);
    EXPECT_FLOAT_EQ(rig.body()->angularVelocity, motor + 0.1f * r);
    EXPECT_EQ(rig.joint->body1->angularVelocity, 0.0f) << "a static body is not moved";
}

INSTANTIATE_TEST_SUITE_P(Ratios, RevoluteJointWarmStart,
                         ::testing::Values(WarmStartCase{true, 1.0f, true}, WarmStartCase{true, 0.5f, true},
                                           WarmStartCase{true, 2.0f, false}, WarmStartCase{false, 1.0f, true}));

struct PairCase {
    Inertia body1;
    Inertia body2;
    bool locked;  // limits closer than the tolerance
};

// Two moving, turned bodies with centres off their origins, pinned at a point off both centres.
struct PinnedPair {
    explicit PinnedPair(const PairCase& c) {
        ktBody* a = placeBody(scene, c.body1, {0.0f, 0.0f}, 0.4f, {0.1f, 0.2f});
        ktBody* b = placeBody(scene, c.body2, {2.0f, 1.0f}, -0.7f, {-0.2f, 0.05f});
        a->linearVelocity = {1.0f, -2.0f};
        a->angularVelocity = 0.7f;
        b->linearVelocity = {-0.5f, 0.3f};
        b->angularVelocity = -1.2f;
        ktRevoluteJointDef def = pinDef(a, b, {1.2f, 0.3f});
        def.enableLimit = c.locked;
        def.lowerAngle = -0.01f;
        def.upperAngle = 0.01f;
        joint = std::make_unique<ktRevoluteJoint>(def);
    }

    ktVec2 anchorVelocity() const {
        return joint->body2->velocityAtWorldPoint(joint->getWorldAnchor2()) -
               joint->body1->velocityAtWorldPoint(joint->getWorldAnchor1());
    }

    Scene scene;
    std::unique_ptr<ktRevoluteJoint> joint;
};

class RevoluteJointPair : public ::testing::TestWithParam<PairCase> {};

// The point rows (and with a lock the angle row) are linear in the velocities, so one pass solves
// them exactly; the impulses are internal, so momentum is kept.
TEST_P(RevoluteJointPair, OneVelocityPassSolvesThePinAndKeepsMomentum) {
    PinnedPair rig(GetParam());
    ASSERT_GT(length(rig.anchorVelocity()), 0.5f);
    const ktVec3 before = jointrig::momentum({rig.joint->body1, rig.joint->body2});
    // With a static or unturnable body part of the impulse goes to something of unbounded mass.
    const PairCase c = GetParam();
    const bool closed = c.body1.mass > 0.0f && c.body1.inertia > 0.0f && c.body2.inertia > 0.0f;
    rig.joint->prepareConstraints(stepRecord(false));
    rig.joint->solveVelocityPass(stepRecord(false));
    EXPECT_NEAR(rig.anchorVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(rig.anchorVelocity().y, 0.0f, 1e-5f);
    if (c.locked) {
        EXPECT_EQ(rig.joint->limitState, ktLimitState::equal);
        EXPECT_NEAR(rig.joint->getJointSpeed(), 0.0f, 1e-5f);
    }
    if (closed) {
        jointrig::expectNear(jointrig::momentum({rig.joint->body1, rig.joint->body2}), before, 1e-5f);
    }
}

// Position passes bring a pulled-apart pin back together through translation and rotation alike;
// a lock undoes part of each pass's turning, so it takes more passes.
TEST_P(RevoluteJointPair, PositionPassesCloseTheGap) {
    PinnedPair rig(GetParam());
    ktBody* b = rig.joint->body2;
    b->setCenterPosition(b->worldCenter() + ktVec2(0.12f, -0.09f));
    rig.joint->prepareConstraints(stepRecord(false));
    bool solved = false;
    const int maxPasses = GetParam().locked ? 20 : 4;
    for (int k = 0; k < maxPasses && !solved; ++k) {
        solved = rig.joint->solvePositionPass(contactBaumgarte);
    }
    EXPECT_TRUE(solved);
    EXPECT_LT(length(rig.joint->getWorldAnchor2() - rig.joint->getWorldAnchor1()), linearSlop);
    if (GetParam().locked) {
        EXPECT_LE(std::fabs(rig.joint->getJointAngle()), slop);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inertias, RevoluteJointPair,
    ::testing::Values(PairCase{{1.0f, 0.5f}, {2.0f, 0.3f}, false}, PairCase{{1.0f, 0.5f}, {2.0f, 0.3f}, true},
                      PairCase{{0.0f, 0.0f}, {1.5f, 0.4f}, false}, PairCase{{0.0f, 0.0f}, {1.5f, 0.4f}, true},
                      PairCase{{1.5f, 0.0f}, {0.5f, 0.3f}, false}, PairCase{{1.5f, 0.0f}, {0.5f, 0.3f}, true}));

// Neither body can turn: the motor and the angle rows have nothing to act on and must not turn
// the solve into NaNs, while the point rows still hold the pin.
TEST(RevoluteJoint, BodiesThatCannotTurnStayFinite) {
    Scene scene({0.0f, -g});
    ktBodyDef def({0.0f, -1.0f}, 0.0f);
    def.fixedRotation = true;
    def.allowFreeze = false;
    def.massData.mass = 1.0f;
    def.massData.inertia = 1.0f;
    ktBody* block = scene.world.createBody(def);
    ASSERT_EQ(block->inverseInertia, 0.0f);
    ktRevoluteJointDef pin = pinDef(scene.world.groundBody, block, {0.0f, 0.0f});
    pin.enableMotor = true;
    pin.motorSpeed = 1.0f;
    pin.maxMotorTorque = 10.0f;
    pin.enableLimit = true;
    pin.lowerAngle = -0.01f;
    pin.upperAngle = 0.01f;
    ktRevoluteJoint* joint = createPin(scene.world, pin);
    block->linearVelocity = {1.0f, 0.0f};
    run(scene, 30);
    EXPECT_TRUE(std::isfinite(block->worldCenter().x));
    EXPECT_TRUE(std::isfinite(joint->impulse.z));
    EXPECT_LT(length(joint->getWorldAnchor2() - joint->getWorldAnchor1()), linearSlop);
    EXPECT_EQ(block->angle(), 0.0f);
    EXPECT_LT(length(block->linearVelocity), 1e-5f) << "pinned and unable to turn, it cannot move";
}

// Every setter wakes both bodies before it changes its field.
TEST(RevoluteJoint, SettersWakeBothBodies) {
    const std::vector<std::function<void(ktRevoluteJoint&)>> setters = {
        [](ktRevoluteJoint& j) { j.enableLimit(true); },       [](ktRevoluteJoint& j) { j.setLimits(-1.0f, 2.0f); },
        [](ktRevoluteJoint& j) { j.enableMotor(true); },       [](ktRevoluteJoint& j) { j.setMotorSpeed(4.0f); },
        [](ktRevoluteJoint& j) { j.setMaxMotorTorque(8.0f); },
    };
    for (size_t k = 0; k < setters.size(); ++k) {
        LoneHinge rig(0.0f, 0.0f, 0.0f, false);
        rig.joint->body1->sleep();
        rig.body()->sleep();
        setters[k](*rig.joint);
        EXPECT_FALSE(rig.joint->body1->isSleeping()) << k;
        EXPECT_FALSE(rig.body()->isSleeping()) << k;
    }
    LoneHinge rig(0.0f, 0.0f, 0.0f, false);
    for (const auto& set : setters) {
        set(*rig.joint);
    }
    EXPECT_TRUE(rig.joint->isLimitEnabled());
    EXPECT_EQ(rig.joint->getLowerLimit(), -1.0f);
    EXPECT_EQ(rig.joint->getUpperLimit(), 2.0f);
    EXPECT_TRUE(rig.joint->isMotorEnabled());
    EXPECT_EQ(rig.joint->getMotorSpeed(), 4.0f);
    EXPECT_EQ(rig.joint->maxMotorTorque, 8.0f);
}

}  // namespace
