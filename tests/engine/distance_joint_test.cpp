#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

using jointrig::dt;
using jointrig::stepRecord;
using testscene::addCircle;
using testscene::Scene;

namespace {

constexpr float g = 10.0f;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float pi = std::numbers::pi_v<float>;

struct Spring {
    float frequencyHz = nan;
    float dampingRatio = nan;
};

// A definition whose length is the current distance between the two world anchors.
ktDistanceJointDef rodDef(ktBody* body1, ktBody* body2, ktVec2 anchor1, ktVec2 anchor2, Spring spring = {},
                          bool collideConnected = false) {
    ktDistanceJointDef def;
    def.type = ktJointType::distance;
    def.body1 = body1;
    def.body2 = body2;
    def.localAnchor1 = body1->localPoint(anchor1);
    def.localAnchor2 = body2->localPoint(anchor2);
    def.length = length(anchor2 - anchor1);
    def.frequencyHz = spring.frequencyHz;
    def.dampingRatio = spring.dampingRatio;
    def.collideConnected = collideConnected;
    return def;
}

ktDistanceJoint* createRod(ktWorld& world, const ktDistanceJointDef& def) {
    auto* joint = dynamic_cast<ktDistanceJoint*>(world.createJoint(def));
    EXPECT_NE(joint, nullptr);
    return joint;
}

float jointLength(const ktJoint* joint) { return length(joint->getWorldAnchor2() - joint->getWorldAnchor1()); }

// Times at which x crosses zero upwards, interpolated between samples taken every h seconds.
std::vector<float> upwardCrossings(const std::vector<float>& x, float h) {
    std::vector<float> times;
    for (size_t k = 1; k < x.size(); ++k) {
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            times.push_back(h * (static_cast<float>(k - 1) + x[k - 1] / (x[k - 1] - x[k])));
        }
    }
    return times;
}

float meanPeriod(const std::vector<float>& crossings) {
    return (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
}

TEST(DistanceJointDef, DefaultsToUnsetLengthAndSpring) {
    ktDistanceJointDef def;
    EXPECT_EQ(def.type, ktJointType::none);
    EXPECT_EQ(def.localAnchor1, ktVec2());
    EXPECT_EQ(def.localAnchor2, ktVec2());
    EXPECT_TRUE(std::isnan(def.length));
    EXPECT_TRUE(std::isnan(def.frequencyHz));
    EXPECT_TRUE(std::isnan(def.dampingRatio));
}

TEST(DistanceJoint, WorldBuildsItFromADistanceDefinition) {
    Scene scene;
    ktBody* a = scene.dynamicBody({0.0f, 0.0f});
    ktBody* b = scene.dynamicBody({3.0f, 4.0f}, 0.5f);
    ktDistanceJointDef def = rodDef(a, b, {0.5f, 0.0f}, {3.0f, 3.0f}, {2.0f, 0.3f});
    ktDistanceJoint* joint = createRod(scene.world, def);
    ASSERT_NE(joint, nullptr);

    EXPECT_EQ(joint->getJointType(), ktJointType::distance);
    EXPECT_EQ(joint->localAnchor1, def.localAnchor1);
    EXPECT_EQ(joint->localAnchor2, def.localAnchor2);
    EXPECT_EQ(joint->length, def.length);
    EXPECT_EQ(joint->frequencyHz, 2.0f);
    EXPECT_EQ(joint->dampingRatio, 0.3f);
    EXPECT_EQ(joint->impulse, 0.0f);
    EXPECT_EQ(joint->gamma, 0.0f);
    EXPECT_EQ(joint->bias, 0.0f);
    EXPECT_NEAR(joint->getWorldAnchor1().x, 0.5f, 1e-6f);
    EXPECT_NEAR(joint->getWorldAnchor2().y, 3.0f, 1e-6f);
}

TEST(DistanceJoint, ADefinitionOfAnotherClassIsRejected) {
    Scene scene;
    ktJointDef def;
    def.type = ktJointType::distance;
    def.body1 = scene.dynamicBody({0.0f, 0.0f});
    def.body2 = scene.dynamicBody({1.0f, 0.0f});
    try {
        scene.world.createJoint(def);
        ADD_FAILURE() << "built a distance joint from a base definition";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown joint type.");
    }
    EXPECT_EQ(scene.world.jointCount, 0);
}

// A ball on a rigid rod from a fixed pivot, released at a small angle, swings with 2*pi*sqrt(L/g).
TEST(DistanceJoint, RodPendulumSwingsWithThePeriodOfASimplePendulum) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    const float rodLength = 2.0f;
    const float theta0 = 0.05f;
    const ktVec2 pivot(0.0f, 10.0f);
    ktBody* ball = scene.dynamicBody(pivot + rodLength * ktVec2(std::sin(theta0), -std::cos(theta0)));
    addCircle(ball, 0.1f);
    ball->setMassFromShapes();
    createRod(scene.world, rodDef(scene.world.groundBody, ball, pivot, ball->worldCenter()));

    std::vector<float> x;
    for (int k = 0; k < 6 * 60 * 3; ++k) {
        scene.world.step(dt, 10, 8);
        x.push_back(ball->worldCenter().x - pivot.x);
    }
    std::vector<float> crossings = upwardCrossings(x, dt);
    ASSERT_GE(crossings.size(), 5u);
    const float expected = 2.0f * pi * std::sqrt(rodLength / g);
    EXPECT_NEAR(meanPeriod(crossings), expected, 0.001f * expected);
}

// Released horizontally the ball reaches its highest speed at the bottom, where the drift of one
// position update is largest; the position pass still brings the rod back within the slop.
TEST(DistanceJoint, RigidRodKeepsItsLengthWithinTheSlopThroughAFullSwing) {
    Scene scene({0.0f, -g});
    const ktVec2 pivot(0.0f, 10.0f);
    ktBody* ball = scene.dynamicBody(pivot + ktVec2(2.0f, 0.0f));
    ktDistanceJoint* rod = createRod(scene.world, rodDef(scene.world.groundBody, ball, pivot, ball->worldCenter()));

    float worst = 0.0f;
    for (int k = 0; k < 240; ++k) {
        scene.world.step(dt, 3, 1);
        worst = std::max(worst, std::fabs(jointLength(rod) - rod->length));
    }
    EXPECT_LT(worst, linearSlop);
}

// The rod carries the ball's weight: the force it applies to body2 is m*g upwards, and no torque.
TEST(DistanceJoint, HangingBallFeelsItsWeightThroughTheConstraintForce) {
    Scene scene({0.0f, -g});
    const ktVec2 pivot(0.0f, 10.0f);
    ktBody* ball = scene.dynamicBody(pivot + ktVec2(0.0f, -1.5f));
    addCircle(ball, 0.25f, 2.0f);
    ball->setMassFromShapes();
    ktDistanceJoint* rod = createRod(scene.world, rodDef(scene.world.groundBody, ball, pivot, ball->worldCenter()));

    for (int k = 0; k < 20; ++k) {
        scene.world.step(dt, 10, 8);
    }
    ktVec2 force = rod->getConstraintForce(1.0f / dt);
    EXPECT_NEAR(force.x, 0.0f, 1e-4f);
    EXPECT_NEAR(force.y, ball->mass * g, 1e-3f * ball->mass * g);
    EXPECT_EQ(rod->getConstraintTorque(1.0f / dt), 0.0f);
}

// Two springs of rest lengths 1 and 2 hold a ball between them at 1.5, each carrying an impulse
// that cancels the other's. Once one is gone, steps without velocity iterations check nothing, so
// the other must not replay its carried impulse, scaled up as the time step grows, into the ball
// step after step (the fuzzer found such a kick flinging a body to non-finite).
TEST(DistanceJoint, StepsWithoutVelocityIterationsReplayNoCarriedImpulse) {
    Scene scene;
    const ktVec2 pivot(0.0f, 0.0f);
    ktBody* ball = scene.dynamicBody(pivot + ktVec2(1.5f, 0.0f));
    addCircle(ball, 0.25f, 2.0f);
    ball->setMassFromShapes();
    ball->setAllowSleep(false);
    ktDistanceJointDef pull = rodDef(scene.world.groundBody, ball, pivot, ball->worldCenter(), {5.0f, 0.0f});
    pull.length = 1.0f;
    ktDistanceJointDef push = pull;
    push.length = 2.0f;
    createRod(scene.world, pull);
    ktDistanceJoint* pusher = createRod(scene.world, push);
    for (int k = 0; k < 60; ++k) {
        scene.world.step(dt, 10, 8);
    }
    ASSERT_LT(length(ball->linearVelocity), 1e-3f) << "the springs should balance";

    scene.world.destroyJoint(pusher);
    float fastest = 0.0f;
    for (int k = 0; k < 20; ++k) {
        scene.world.step(k < 10 ? dt : 12.0f * dt, 0, 3);
        fastest = std::fmax(fastest, length(ball->linearVelocity));
    }
    EXPECT_LT(fastest, 1e-3f);
}

// Two equal masses spinning about their common centre: the rod's tension is the centripetal
// force m*v^2/r, and the centre of mass stays where it was.
TEST(DistanceJoint, SpinningDumbbellRodCarriesTheCentripetalForce) {
    Scene scene;
    const float speed = 2.0f;
    const float radius = 1.0f;
    ktBody* left = scene.dynamicBody({-radius, 0.0f});
    ktBody* right = scene.dynamicBody({radius, 0.0f});
    left->linearVelocity = {0.0f, -speed};
    right->linearVelocity = {0.0f, speed};
    ktDistanceJoint* rod = createRod(scene.world, rodDef(left, right, left->worldCenter(), right->worldCenter()));

    for (int k = 0; k < 90; ++k) {
        scene.world.step(dt, 10, 8);
        ASSERT_LT(std::fabs(jointLength(rod) - 2.0f * radius), linearSlop) << "step " << k;
    }
    ktVec2 center = 0.5f * (left->worldCenter() + right->worldCenter());
    EXPECT_NEAR(center.x, 0.0f, 1e-4f);
    EXPECT_NEAR(center.y, 0.0f, 1e-4f);
    // Each step's projection onto the turned rod bleeds a little speed; the tension follows the speed left.
    const float v = length(right->linearVelocity);
    EXPECT_GT(v, 0.9f * speed);
    EXPECT_NEAR(length(rod->getConstraintForce(1.0f / dt)), right->mass * v * v / radius, 0.005f);
    // Tension: body2 is pulled toward body1, against u.
    EXPECT_LT(rod->impulse, 0.0f);
}

// A box hung by one corner settles with its centre of mass straight below the pivot, on the line
// of the rod; a wrong sign in the angular terms of the joint would twist it elsewhere or blow up.
TEST(DistanceJoint, BoxHungByACornerSettlesWithItsCentreOnTheRodLine) {
    Scene scene({0.0f, -g});
    const ktVec2 pivot(0.0f, 10.0f);
    ktBodyDef def({1.0f, 8.0f}, 0.3f);
    def.allowFreeze = false;
    def.linearDamping = 1.0f;
    def.angularDamping = 1.0f;
    ktBody* box = scene.world.createBody(def);
    // Off the body origin, so that the centre of mass and the body origin differ.
    const ktVec2 boxCenter(0.3f, -0.2f);
    testscene::addBox(box, 0.5f, 0.25f, 1.0f, boxCenter);
    box->setMassFromShapes();
    ASSERT_GT(box->inverseInertia, 0.0f);
    ASSERT_NEAR(box->localCenter().x, boxCenter.x, 1e-6f);
    ASSERT_NEAR(box->localCenter().y, boxCenter.y, 1e-6f);
    ktDistanceJoint* rod = createRod(
        scene.world, rodDef(scene.world.groundBody, box, pivot, box->worldPoint(boxCenter + ktVec2(0.5f, 0.25f))));

    for (int k = 0; k < 1200; ++k) {
        scene.world.step(dt, 10, 8);
    }
    ktVec2 anchor = rod->getWorldAnchor2();
    ktVec2 down = box->worldCenter() - pivot;
    EXPECT_NEAR(down.x, 0.0f, 1e-2f);
    EXPECT_LT(down.y, 0.0f);
    EXPECT_NEAR(cross(anchor - pivot, box->worldCenter() - anchor), 0.0f, 1e-2f);
    EXPECT_LT(std::fabs(jointLength(rod) - rod->length), linearSlop);
}

struct SpringCase {
    float frequencyHz;
    float dampingRatio;
};

class SoftDistanceJoint : public ::testing::TestWithParam<SpringCase> {};

// A ball on a soft joint from a fixed anchor, pulled out along the joint, is a damped oscillator
// with natural frequency 2*pi*f and damping ratio zeta: it rings at omega*sqrt(1 - zeta^2) and its
// swing shrinks by exp(-zeta*omega) per second. The implicit spring damps a little on its own, about
// pi*omega*h per period, so the step is kept at a fixed small fraction of the period.
TEST_P(SoftDistanceJoint, BehavesAsADampedSpringOfItsFrequency) {
    const SpringCase c = GetParam();
    const float h = 1.0f / (2000.0f * c.frequencyHz);
    const float restLength = 3.0f;
    const float stretch = 0.5f;
    Scene scene;
    scene.world.setAllowSleep(false);
    ktBody* ball = scene.dynamicBody({restLength, 0.0f});
    const Spring soft{c.frequencyHz, c.dampingRatio};
    ktDistanceJoint* spring =
        createRod(scene.world, rodDef(scene.world.groundBody, ball, {0.0f, 0.0f}, ball->worldCenter(), soft));
    ball->setCenterPosition({restLength + stretch, 0.0f});

    const float omega = 2.0f * pi * c.frequencyHz;
    const float dampedPeriod = 2.0f * pi / (omega * std::sqrt(1.0f - c.dampingRatio * c.dampingRatio));
    std::vector<float> x;
    const int steps = static_cast<int>(3.2f * dampedPeriod / h);
    for (int k = 0; k < steps; ++k) {
        scene.world.step(h, 4, 2);
        x.push_back(ball->worldCenter().x - restLength);
        ASSERT_EQ(ball->worldCenter().y, 0.0f);
    }
    std::vector<float> crossings = upwardCrossings(x, h);
    ASSERT_GE(crossings.size(), 3u);
    EXPECT_NEAR(meanPeriod(crossings), dampedPeriod, 0.002f * dampedPeriod);

    // Peaks one damped period apart shrink by the factor exp(-zeta*omega*T).
    auto peakAfter = [&](float t) {
        float peak = 0.0f;
        for (size_t k = static_cast<size_t>(t / h); k < static_cast<size_t>((t + dampedPeriod) / h); ++k) {
            peak = std::max(peak, x[k]);
        }
        return peak;
    };
    const float logDecrement = std::log(peakAfter(crossings[1]) / peakAfter(crossings[0]));
    EXPECT_NEAR(logDecrement, -c.dampingRatio * omega * dampedPeriod, 0.02f);
    EXPECT_EQ(spring->getConstraintTorque(1.0f / h), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(FrequencyAndDamping, SoftDistanceJoint,
                         ::testing::Values(SpringCase{1.0f, 0.0f}, SpringCase{2.0f, 0.1f}, SpringCase{0.5f, 0.4f}));

// Joint and bodies outside a world, to drive one solver operation at a time.
struct LoneJoint {
    LoneJoint(ktVec2 anchor2, float rodLength, Spring spring = {}) {
        ktDistanceJointDef def;
        def.type = ktJointType::distance;
        def.body1 = scene.body({0.0f, 0.0f});
        def.body2 = scene.dynamicBody(anchor2);
        def.length = rodLength;
        def.frequencyHz = spring.frequencyHz;
        def.dampingRatio = spring.dampingRatio;
        joint = std::make_unique<ktDistanceJoint>(def);
    }
    ktBody* ball() const { return joint->body2; }

    Scene scene;
    std::unique_ptr<ktDistanceJoint> joint;
};

struct CorrectionCase {
    float frequencyHz;
    float stretch;
    float expectedMove;  // of body2 along the rod
    bool solved;
};

class DistanceJointPositionPass : public ::testing::TestWithParam<CorrectionCase> {};

// A rod corrects at most 0.2 per pass and reports success only below the slop; a spring never
// corrects positions and always reports success.
TEST_P(DistanceJointPositionPass, CorrectsARodStepByStepAndLeavesASpringAlone) {
    const CorrectionCase c = GetParam();
    LoneJoint rig({0.0f, 1.0f + c.stretch}, 1.0f, {c.frequencyHz, 0.5f});
    rig.joint->prepareConstraints(stepRecord(false));
    const float angle = rig.ball()->angle();

    EXPECT_EQ(rig.joint->solvePositionPass(contactBaumgarte), c.solved);
    EXPECT_NEAR(rig.ball()->worldCenter().y, 1.0f + c.stretch + c.expectedMove, 1e-6f);
    EXPECT_EQ(rig.ball()->worldCenter().x, 0.0f);
    EXPECT_EQ(rig.ball()->angle(), angle);
    EXPECT_EQ(rig.ball()->position(), rig.ball()->worldCenter()) << "transform follows the sweep";
}

INSTANTIATE_TEST_SUITE_P(
    RodsAndSprings, DistanceJointPositionPass,
    ::testing::Values(CorrectionCase{nan, 1.0f, -0.2f, false}, CorrectionCase{0.0f, -0.5f, 0.2f, false},
                      CorrectionCase{-1.0f, 0.1f, -0.1f, false}, CorrectionCase{nan, 0.003f, -0.003f, true},
                      CorrectionCase{nan, 0.008f, -0.008f, false},
                      CorrectionCase{nan, -0.0049f, 0.0049f, true}, CorrectionCase{3.0f, 1.0f, 0.0f, true},
                      CorrectionCase{3.0f, -0.5f, 0.0f, true}));

TEST(DistanceJoint, RodHasNoSpringTerms) {
    for (float frequency : {nan, 0.0f, -2.0f}) {
        LoneJoint rig({0.0f, 2.0f}, 1.0f, {frequency, 0.5f});
        rig.joint->prepareConstraints(stepRecord(false));
        EXPECT_EQ(rig.joint->gamma, 0.0f) << frequency;
        EXPECT_EQ(rig.joint->bias, 0.0f) << frequency;
        EXPECT_EQ(rig.joint->mass, 1.0f) << "unit mass, static partner, anchor at the centre";
    }
}

struct WarmStartCase {
    bool warmStarting;
    float dtRatio;
    float expectedImpulse;
};

class DistanceJointWarmStart : public ::testing::TestWithParam<WarmStartCase> {};

// The carried impulse is scaled by dtRatio and re-applied, or dropped without warm starting.
TEST_P(DistanceJointWarmStart, ScalesTheCarriedImpulseByTheStepRatio) {
    const WarmStartCase c = GetParam();
    LoneJoint rig({0.0f, 1.0f}, 1.0f);
    rig.joint->impulse = 0.6f;
    rig.joint->prepareConstraints(stepRecord(c.warmStarting, c.dtRatio));

    EXPECT_FLOAT_EQ(rig.joint->impulse, c.expectedImpulse);
    // u points from the pivot up to the ball; unit mass.
    EXPECT_FLOAT_EQ(rig.ball()->linearVelocity.y, c.expectedImpulse);
    EXPECT_EQ(rig.ball()->linearVelocity.x, 0.0f);
    EXPECT_EQ(rig.joint->body1->linearVelocity, ktVec2()) << "a static body is not moved";
}

INSTANTIATE_TEST_SUITE_P(Ratios, DistanceJointWarmStart,
                         ::testing::Values(WarmStartCase{true, 1.0f, 0.6f}, WarmStartCase{true, 0.5f, 0.3f},
                                           WarmStartCase{true, 0.0f, 0.0f}, WarmStartCase{false, 1.0f, 0.0f}));

TEST(DistanceJoint, CoincidentAnchorsApplyNothing) {
    LoneJoint rig({0.003f, 0.0f}, 0.0f);
    rig.ball()->linearVelocity = {1.0f, -2.0f};
    rig.joint->impulse = 5.0f;
    rig.joint->prepareConstraints(stepRecord(true));
    EXPECT_EQ(rig.joint->u, ktVec2());
    rig.joint->solveVelocityPass(stepRecord(true));
    EXPECT_EQ(rig.ball()->linearVelocity, ktVec2(1.0f, -2.0f));
    EXPECT_EQ(rig.joint->getConstraintForce(60.0f), ktVec2());
}

// Both slop tests are strict: anchors exactly the slop apart give no direction for the step, and a
// remaining error of exactly the slop is not yet solved.
TEST(DistanceJoint, AnchorsExactlyTheSlopApartCountAsCoincidentAndUnsolved) {
    LoneJoint rig({0.0f, linearSlop}, 0.0f);
    ASSERT_EQ(jointLength(rig.joint.get()), linearSlop);
    rig.joint->prepareConstraints(stepRecord(false));
    EXPECT_EQ(rig.joint->u, ktVec2());

    EXPECT_FALSE(rig.joint->solvePositionPass(contactBaumgarte));
    EXPECT_EQ(rig.joint->u, ktVec2(0.0f, 1.0f));
    EXPECT_NEAR(rig.ball()->worldCenter().y, 0.0f, 1e-9f);
}

// Two bodies that cannot move along the rod: the joint must apply nothing instead of dividing by zero.
TEST(DistanceJoint, ImmovableAlongTheRodStaysFinite) {
    for (Spring spring : {Spring{}, Spring{2.0f, 0.5f}}) {
        LoneJoint rig({0.0f, 2.0f}, 1.0f, spring);
        ktMassData spinOnly;
        spinOnly.inertia = 1.0f;
        rig.ball()->setMass(spinOnly);
        ASSERT_EQ(rig.ball()->inverseMass, 0.0f);
        rig.ball()->angularVelocity = 1.0f;
        rig.joint->prepareConstraints(stepRecord(true));
        rig.joint->solveVelocityPass(stepRecord(true));
        rig.joint->solvePositionPass(contactBaumgarte);
        EXPECT_EQ(rig.ball()->linearVelocity, ktVec2());
        EXPECT_EQ(rig.ball()->angularVelocity, 1.0f);
        EXPECT_EQ(rig.ball()->worldCenter(), ktVec2(0.0f, 2.0f));
        EXPECT_TRUE(std::isfinite(rig.joint->impulse));
    }
}

struct Inertia {
    float mass;
    float inertia;
};

struct RodCase {
    Inertia body1;
    Inertia body2;
};

// Two bodies off their origins, turned and moving, linked by a rod between off-centre anchors.
struct TwoBodyRod {
    explicit TwoBodyRod(const RodCase& c, float stretch = 0.0f) {
        ktBody* a = place(c.body1, {0.0f, 0.0f}, 0.4f, {0.1f, 0.2f});
        ktBody* b = place(c.body2, {2.0f, 1.0f}, -0.7f, {-0.2f, 0.05f});
        a->linearVelocity = {1.0f, -2.0f};
        a->angularVelocity = 0.7f;
        b->linearVelocity = {-0.5f, 0.3f};
        b->angularVelocity = -1.2f;
        ktDistanceJointDef def = rodDef(a, b, a->worldPoint({0.3f, -0.2f}), b->worldPoint({-0.7f, 0.15f}));
        def.length += stretch;
        joint = std::make_unique<ktDistanceJoint>(def);
    }

    ktBody* place(Inertia inertia, ktVec2 position, float angle, ktVec2 center) {
        ktBody* body = scene.body(position, angle);
        ktMassData data;
        data.mass = inertia.mass;
        data.inertia = inertia.inertia;
        data.center = center;
        body->setMass(data);
        return body;
    }

    // Rate at which the anchors move apart.
    float separationSpeed() const {
        ktVec2 a1 = joint->getWorldAnchor1();
        ktVec2 a2 = joint->getWorldAnchor2();
        ktVec2 dir = a2 - a1;
        dir.normalize();
        return dot(dir, joint->body2->velocityAtWorldPoint(a2) - joint->body1->velocityAtWorldPoint(a1));
    }

    float error() const { return jointLength(joint.get()) - joint->length; }

    Scene scene;
    std::unique_ptr<ktDistanceJoint> joint;
};

class DistanceJointTwoBodies : public ::testing::TestWithParam<RodCase> {};

// A single rod is solved exactly by one velocity pass, whichever bodies can translate or turn.
TEST_P(DistanceJointTwoBodies, OneVelocityPassStopsTheAnchorsSeparating) {
    TwoBodyRod rig(GetParam());
    ASSERT_GT(std::fabs(rig.separationSpeed()), 0.5f);
    rig.joint->prepareConstraints(stepRecord(false));
    rig.joint->solveVelocityPass(stepRecord(false));
    EXPECT_NEAR(rig.separationSpeed(), 0.0f, 1e-5f);
}

// Position passes converge the rod to its length through translation and rotation alike.
TEST_P(DistanceJointTwoBodies, PositionPassesConvergeToTheLength) {
    TwoBodyRod rig(GetParam(), -0.15f);
    rig.joint->prepareConstraints(stepRecord(false));
    const float before = std::fabs(rig.error());
    EXPECT_FALSE(rig.joint->solvePositionPass(contactBaumgarte));
    EXPECT_LT(std::fabs(rig.error()), 0.3f * before);
    bool solved = false;
    for (int k = 0; k < 5 && !solved; ++k) {
        solved = rig.joint->solvePositionPass(contactBaumgarte);
    }
    EXPECT_TRUE(solved);
    EXPECT_LT(std::fabs(rig.error()), linearSlop);
}

INSTANTIATE_TEST_SUITE_P(Inertias, DistanceJointTwoBodies,
                         ::testing::Values(RodCase{{1.0f, 0.5f}, {2.0f, 0.3f}}, RodCase{{0.0f, 0.4f}, {0.0f, 0.0f}},
                                           RodCase{{0.0f, 0.0f}, {0.0f, 0.4f}}, RodCase{{1.5f, 0.0f}, {0.0f, 0.0f}}));

// Equal and opposite impulses along the line of the anchors: linear and angular momentum are kept.
TEST(DistanceJoint, VelocityPassConservesMomentum) {
    TwoBodyRod rig({{1.0f, 0.5f}, {2.0f, 0.3f}});
    auto momentum = [&] {
        ktVec3 total;
        for (const ktBody* b : {rig.joint->body1, rig.joint->body2}) {
            ktVec2 p = b->mass * b->linearVelocity;
            total = total + ktVec3(p.x, p.y, b->inertia * b->angularVelocity + cross(b->worldCenter(), p));
        }
        return total;
    };
    const ktVec3 before = momentum();
    rig.joint->prepareConstraints(stepRecord(false));
    rig.joint->solveVelocityPass(stepRecord(false));
    const ktVec3 after = momentum();
    EXPECT_NEAR(after.x, before.x, 1e-5f);
    EXPECT_NEAR(after.y, before.y, 1e-5f);
    EXPECT_NEAR(after.z, before.z, 1e-5f);
}

// The force accessor reads the direction of the last position pass, not the one of the prepare.
TEST(DistanceJoint, PositionPassRefreshesTheDirection) {
    LoneJoint rig({0.0f, 1.0f}, 1.0f);
    rig.joint->prepareConstraints(stepRecord(false));
    rig.ball()->setCenterPosition({0.6f, 0.8f});
    EXPECT_TRUE(rig.joint->solvePositionPass(contactBaumgarte));
    EXPECT_NEAR(rig.joint->u.x, 0.6f, 1e-6f);
    EXPECT_NEAR(rig.joint->u.y, 0.8f, 1e-6f);
}

struct CollideCase {
    bool collideConnected;
    bool jointFirst;
    int contacts;
};

class DistanceJointedBodies : public ::testing::TestWithParam<CollideCase> {};

// Two overlapping balls held apart by a rod: only collideConnected lets them touch, whether the
// joint comes before their contact exists or after.
TEST_P(DistanceJointedBodies, TouchOnlyWhenTheJointAllowsIt) {
    const CollideCase c = GetParam();
    Scene scene;
    ktBody* a = scene.dynamicBody({0.0f, 0.0f});
    ktBody* b = scene.dynamicBody({1.5f, 0.0f});
    addCircle(a, 1.0f);
    addCircle(b, 1.0f);
    ktDistanceJointDef def = rodDef(a, b, a->worldCenter(), b->worldCenter(), {}, c.collideConnected);
    if (c.jointFirst) {
        createRod(scene.world, def);
    } else {
        scene.world.step(dt, 3, 1);
        ASSERT_EQ(scene.world.contactCount, 1);
        createRod(scene.world, def);
    }
    for (int k = 0; k < 3; ++k) {
        scene.world.step(dt, 3, 1);
    }
    EXPECT_EQ(scene.world.contactCount, c.contacts);
    EXPECT_EQ(a->contactList != nullptr, c.contacts > 0);
}

INSTANTIATE_TEST_SUITE_P(Filter, DistanceJointedBodies,
                         ::testing::Values(CollideCase{false, true, 0}, CollideCase{false, false, 0},
                                           CollideCase{true, true, 1}, CollideCase{true, false, 1}));

}  // namespace
