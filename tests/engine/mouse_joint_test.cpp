#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

using jointrig::dt;
using jointrig::placeBody;
using jointrig::stepRecord;
using testscene::Scene;

namespace {

constexpr float g = 10.0f;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float pi = std::numbers::pi_v<float>;

struct Spring {
    float frequencyHz;
    float dampingRatio;
};

ktMouseJointDef grabDef(ktBody* ground, ktBody* body, ktVec2 target, Spring spring, float maxForce = 1e9f) {
    ktMouseJointDef def;
    def.type = ktJointType::mouse;
    def.body1 = ground;
    def.body2 = body;
    def.target = target;
    def.frequencyHz = spring.frequencyHz;
    def.dampingRatio = spring.dampingRatio;
    def.maxForce = maxForce;
    return def;
}

ktMouseJoint* createGrab(ktWorld& world, const ktMouseJointDef& def) {
    auto* joint = dynamic_cast<ktMouseJoint*>(world.createJoint(def));
    EXPECT_NE(joint, nullptr);
    return joint;
}

TEST(MouseJointDef, DefaultsToUnsetSpringAndForce) {
    ktMouseJointDef def;
    EXPECT_EQ(def.type, ktJointType::none);
    EXPECT_EQ(def.target, ktVec2());
    EXPECT_TRUE(std::isnan(def.maxForce));
    EXPECT_TRUE(std::isnan(def.frequencyHz));
    EXPECT_TRUE(std::isnan(def.dampingRatio));
    EXPECT_FALSE(def.ignoreRotation);
}

// The grabbed point is the one under the target at creation, kept in body2's frame.
TEST(MouseJoint, GrabsThePointUnderTheTarget) {
    Scene scene;
    ktBody* body = placeBody(scene, {2.0f, 0.5f}, {3.0f, -1.0f}, 0.8f, {0.2f, 0.1f});
    const ktVec2 target(3.5f, -0.25f);
    ktMouseJointDef def = grabDef(scene.world.groundBody, body, target, {2.0f, 0.5f});
    def.ignoreRotation = true;
    ktMouseJoint* grab = createGrab(scene.world, def);
    ASSERT_NE(grab, nullptr);

    EXPECT_EQ(grab->getJointType(), ktJointType::mouse);
    EXPECT_TRUE(grab->ignoreRotation);
    EXPECT_EQ(grab->getWorldAnchor1(), target);
    EXPECT_NEAR(grab->getWorldAnchor2().x, target.x, 1e-6f);
    EXPECT_NEAR(grab->getWorldAnchor2().y, target.y, 1e-6f);
    EXPECT_EQ(grab->impulse, ktVec2());
    EXPECT_EQ(grab->beta, 0.0f);
    EXPECT_EQ(grab->gamma, 0.0f);

    grab->setAnchor(body->worldPoint({-1.0f, 0.5f}));
    EXPECT_NEAR(grab->localAnchor.x, -1.0f, 1e-6f);
    EXPECT_NEAR(grab->localAnchor.y, 0.5f, 1e-6f);
}

struct OscillatorCase {
    float frequencyHz;
    float dampingRatio;
    float mass;
};

class MouseJointSpring : public ::testing::TestWithParam<OscillatorCase> {};

// A body grabbed at its centre and released at rest a distance A from the target is a damped
// oscillator of natural frequency omega = 2*pi*f whatever its mass, since the stiffness is mass*omega^2:
//   x(t) = A * exp(-zeta*omega*t) * (cos(wd*t) + zeta*omega/wd * sin(wd*t)),  wd = omega*sqrt(1 - zeta^2).
// The implicit spring loses about pi*omega*h of its swing per period on its own, so the step is a
// small fixed fraction of the period.
TEST_P(MouseJointSpring, PullsTheBodyLikeADampedSpringOfItsFrequency) {
    const OscillatorCase c = GetParam();
    const float h = 1.0f / (4000.0f * c.frequencyHz);
    Scene scene;
    scene.world.setAllowSleep(false);
    const ktVec2 start(1.0f, 2.0f);
    const float amplitude = 0.5f;
    ktBody* body = placeBody(scene, {c.mass, 0.1f}, start);
    const Spring spring{c.frequencyHz, c.dampingRatio};
    ktMouseJoint* grab = createGrab(scene.world, grabDef(scene.world.groundBody, body, start, spring));
    grab->setTarget(start - ktVec2(amplitude, 0.0f));

    const float omega = 2.0f * pi * c.frequencyHz;
    const float wd = omega * std::sqrt(1.0f - c.dampingRatio * c.dampingRatio);
    float worst = 0.0f;
    const int steps = static_cast<int>(2.5f / (c.frequencyHz * h));
    for (int k = 1; k <= steps; ++k) {
        scene.world.step(h, 1, 1);
        const float t = k * h;
        const float expected = amplitude * std::exp(-c.dampingRatio * omega * t) *
                               (std::cos(wd * t) + c.dampingRatio * omega / wd * std::sin(wd * t));
        worst = std::max(worst, std::fabs(body->worldCenter().x - grab->target.x - expected));
        ASSERT_EQ(body->worldCenter().y, start.y);
    }
    EXPECT_LT(worst, 0.02f * amplitude);
}

INSTANTIATE_TEST_SUITE_P(FrequencyDampingMass, MouseJointSpring,
                         ::testing::Values(OscillatorCase{1.0f, 0.0f, 1.0f}, OscillatorCase{2.0f, 0.2f, 5.0f},
                                           OscillatorCase{0.5f, 0.7f, 0.25f}));

struct CapCase {
    float mass;
    float maxForce;
};

class MouseJointForceCap : public ::testing::TestWithParam<CapCase> {};

// Towards a far target the spring wants far more than maxForce: the joint then pushes with exactly
// maxForce, so the body accelerates uniformly at maxForce/mass.
TEST_P(MouseJointForceCap, PullsAFarBodyWithTheCappedForce) {
    const CapCase c = GetParam();
    Scene scene;
    scene.world.setAllowSleep(false);
    ktBody* body = placeBody(scene, {c.mass, 1.0f}, {0.0f, 0.0f});
    ktMouseJoint* grab =
        createGrab(scene.world, grabDef(scene.world.groundBody, body, {0.0f, 0.0f}, {5.0f, 0.7f}, c.maxForce));
    grab->setTarget({60.0f, 80.0f});

    const int steps = 20;
    for (int k = 0; k < steps; ++k) {
        scene.world.step(dt, 10, 8);
        ASSERT_LE(length(grab->impulse), dt * c.maxForce * (1.0f + 1e-6f));
    }
    const float speed = steps * dt * c.maxForce / c.mass;
    EXPECT_NEAR(body->linearVelocity.x, 0.6f * speed, 1e-4f * speed);
    EXPECT_NEAR(body->linearVelocity.y, 0.8f * speed, 1e-4f * speed);
    EXPECT_NEAR(length(grab->getConstraintForce(1.0f / dt)), c.maxForce, 1e-4f * c.maxForce);
    EXPECT_EQ(grab->getConstraintTorque(1.0f / dt), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(MassesAndCaps, MouseJointForceCap,
                         ::testing::Values(CapCase{1.0f, 10.0f}, CapCase{4.0f, 10.0f}, CapCase{0.5f, 2.0f}));

// A box grabbed off its centre hangs with its centre of mass straight below the grabbed point, which
// sags below the target until the spring carries the weight: mass*omega^2*sag = mass*g, sag = g/omega^2.
TEST(MouseJoint, HungBoxSagsByGravityOverOmegaSquared) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    ktBody* box = placeBody(scene, {3.0f, 0.8f}, {0.0f, 0.0f}, 0.3f, {0.1f, -0.2f});
    // Settles the swing about the grabbed point; turning damping leaves the linear balance as it is.
    box->angularDamping = 3.0f;
    const ktVec2 target = box->worldPoint({0.6f, 0.4f});
    const Spring spring{2.0f, 0.7f};
    ktMouseJoint* grab = createGrab(scene.world, grabDef(scene.world.groundBody, box, target, spring));

    for (int k = 0; k < 1200; ++k) {
        scene.world.step(dt, 10, 8);
    }
    const float omega = 2.0f * pi * spring.frequencyHz;
    const ktVec2 grabbed = grab->getWorldAnchor2();
    EXPECT_NEAR(grabbed.x, target.x, 1e-4f);
    EXPECT_NEAR(target.y - grabbed.y, g / (omega * omega), 1e-4f);
    EXPECT_NEAR(box->worldCenter().x, grabbed.x, 1e-4f);
    EXPECT_LT(box->worldCenter().y, grabbed.y);
    EXPECT_NEAR(grab->getConstraintForce(1.0f / dt).y, box->mass * g, 1e-3f);
}

// Joint and bodies outside a world, to drive one solver operation at a time. Body1 is dynamic to show
// that the joint never touches it.
struct LoneGrab {
    explicit LoneGrab(bool ignoreRotation) {
        ktBody* other = placeBody(scene, {1.0f, 1.0f}, {-3.0f, 0.0f});
        ktBody* body = placeBody(scene, {2.0f, 0.5f}, {0.0f, 0.0f});
        ktMouseJointDef def = grabDef(other, body, {0.5f, 0.0f}, {3.0f, 0.5f});
        def.ignoreRotation = ignoreRotation;
        joint = std::make_unique<ktMouseJoint>(def);
        other->linearVelocity = {0.25f, 0.0f};
        body->angularVelocity = 2.0f;
        body->linearVelocity = {0.0f, 1.0f};
        joint->setTarget({1.0f, -1.0f});
    }
    ktBody* body() const { return joint->body2; }
    ktBody* other() const { return joint->body1; }

    Scene scene;
    std::unique_ptr<ktMouseJoint> joint;
};

class MouseJointRotation : public ::testing::TestWithParam<bool> {};

// The spin is damped by 0.98 every step either way; with ignoreRotation the joint's impulse reaches only
// the linear velocity. Body1 and every position are left alone, and the position pass always succeeds.
TEST_P(MouseJointRotation, DampsTheSpinAndTurnsOnlyWhenAllowed) {
    const bool ignoreRotation = GetParam();
    LoneGrab rig(ignoreRotation);
    rig.joint->prepareConstraints(stepRecord(false));
    EXPECT_FLOAT_EQ(rig.body()->angularVelocity, 0.98f * 2.0f);
    rig.joint->solveVelocityPass(stepRecord(false));

    const float spin = rig.body()->angularVelocity;
    if (ignoreRotation) {
        EXPECT_FLOAT_EQ(spin, 0.98f * 2.0f);
    } else {
        // The impulse at the arm (0.5, 0) has a downward part, which turns the body clockwise.
        EXPECT_LT(spin, 0.98f * 2.0f);
    }
    EXPECT_NE(rig.body()->linearVelocity, ktVec2(0.0f, 1.0f));
    EXPECT_EQ(rig.other()->linearVelocity, ktVec2(0.25f, 0.0f));
    EXPECT_EQ(rig.other()->angularVelocity, 0.0f);

    EXPECT_TRUE(rig.joint->solvePositionPass(contactBaumgarte));
    EXPECT_EQ(rig.body()->worldCenter(), ktVec2());
    EXPECT_EQ(rig.body()->angle(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(IgnoreRotation, MouseJointRotation, ::testing::Bool());

struct WarmStartCase {
    bool warmStarting;
    float dtRatio;
    bool ignoreRotation;
};

class MouseJointWarmStart : public ::testing::TestWithParam<WarmStartCase> {};

// The carried impulse is scaled by dtRatio and re-applied whether or not the step asks for warm
// starting; it turns the body only when rotation is not ignored.
TEST_P(MouseJointWarmStart, AlwaysReappliesTheScaledImpulse) {
    const WarmStartCase c = GetParam();
    LoneGrab rig(c.ignoreRotation);
    rig.joint->impulse = {0.4f, -0.6f};
    rig.joint->prepareConstraints(stepRecord(c.warmStarting, c.dtRatio));
    EXPECT_FLOAT_EQ(rig.joint->impulse.x, 0.4f * c.dtRatio);
    EXPECT_FLOAT_EQ(rig.joint->impulse.y, -0.6f * c.dtRatio);
    // Mass 2, inertia 0.5, arm (0.5, 0).
    EXPECT_FLOAT_EQ(rig.body()->linearVelocity.x, 0.2f * c.dtRatio);
    EXPECT_FLOAT_EQ(rig.body()->linearVelocity.y, 1.0f - 0.3f * c.dtRatio);
    EXPECT_FLOAT_EQ(rig.body()->angularVelocity, 0.98f * 2.0f - (c.ignoreRotation ? 0.0f : 0.6f * c.dtRatio));
}

INSTANTIATE_TEST_SUITE_P(Ratios, MouseJointWarmStart,
                         ::testing::Values(WarmStartCase{true, 1.0f, true}, WarmStartCase{false, 1.0f, true},
                                           WarmStartCase{false, 0.5f, true}, WarmStartCase{true, 0.5f, false}));

struct ArmCase {
    ktVec2 grabbed;  // in body coordinates
    float angle;
    float inertia;
};

class MouseJointVelocityPass : public ::testing::TestWithParam<ArmCase> {};

// Below the force cap one velocity pass solves the soft constraint exactly, turning and translating
// the body together: afterwards the grabbed point moves at -(beta*C + gamma*impulse).
TEST_P(MouseJointVelocityPass, SolvesTheSoftConstraintInOnePass) {
    const ArmCase c = GetParam();
    Scene scene;
    ktBody* body = placeBody(scene, {2.0f, c.inertia}, {1.0f, 1.0f}, c.angle, {0.1f, -0.1f});
    body->linearVelocity = {0.5f, -1.0f};
    body->angularVelocity = 1.5f;
    ktMouseJoint grab(grabDef(scene.world.groundBody, body, body->worldPoint(c.grabbed), {4.0f, 0.3f}));
    grab.setTarget({2.0f, 3.0f});
    grab.prepareConstraints(stepRecord(false, 0.0f));
    grab.solveVelocityPass(stepRecord(false, 0.0f));

    const ktVec2 pointVelocity = body->velocityAtWorldPoint(grab.getWorldAnchor2());
    const ktVec2 residual = pointVelocity + grab.beta * grab.C + grab.gamma * grab.impulse;
    EXPECT_NEAR(residual.x, 0.0f, 1e-5f);
    EXPECT_NEAR(residual.y, 0.0f, 1e-5f);
    EXPECT_GT(length(grab.impulse), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Arms, MouseJointVelocityPass,
                         ::testing::Values(ArmCase{{0.8f, 0.3f}, 0.0f, 0.5f}, ArmCase{{-0.4f, 1.2f}, 0.9f, 0.2f},
                                           ArmCase{{0.1f, -0.1f}, -2.0f, 1.0f}, ArmCase{{1.5f, 0.0f}, 0.4f, 0.0f}));

// Moving the target wakes a sleeping body; moving the anchor does not.
TEST(MouseJoint, SetTargetWakesTheBodyAndSetAnchorDoesNot) {
    LoneGrab rig(false);
    rig.body()->sleep();
    ASSERT_TRUE(rig.body()->isSleeping());
    rig.joint->setAnchor({0.0f, 0.0f});
    EXPECT_TRUE(rig.body()->isSleeping());
    rig.joint->setTarget({2.0f, 2.0f});
    EXPECT_FALSE(rig.body()->isSleeping());
    EXPECT_EQ(rig.joint->target, ktVec2(2.0f, 2.0f));
}

// A spring without stiffness (no positive frequency, or a body without mass) is infinitely soft: the
// joint applies nothing and keeps every value finite instead of dividing by zero.
TEST(MouseJoint, SpringWithoutStiffnessAppliesNothing) {
    for (float frequency : {0.0f, -1.0f, nan, 3.0f}) {
        LoneGrab rig(false);
        rig.joint->frequencyHz = frequency;
        if (frequency == 3.0f) {
            ktMassData spinOnly;
            spinOnly.inertia = 0.5f;
            rig.body()->setMass(spinOnly);
        }
        rig.joint->impulse = {1.0f, 1.0f};
        rig.joint->prepareConstraints(stepRecord(true));
        rig.joint->solveVelocityPass(stepRecord(true));
        EXPECT_EQ(rig.joint->impulse, ktVec2()) << frequency;
        EXPECT_FLOAT_EQ(rig.body()->angularVelocity, 0.98f * 2.0f) << frequency;
        EXPECT_TRUE(std::isfinite(rig.body()->linearVelocity.x)) << frequency;
        EXPECT_TRUE(std::isfinite(rig.body()->linearVelocity.y)) << frequency;
    }
}

}  // namespace
