#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

using jointrig::dt;
using jointrig::placeBody;
using jointrig::stepRecord;
using testscene::Scene;

namespace {

enum class Kind { revolute, prismatic };

// One geared joint: a wheel pinned at its centre, or a slider along a fixed axis, each carried by
// the ground. inertia is the wheel's moment of inertia or the slider's mass: the inertia of the
// joint's coordinate.
struct SideCase {
    Kind kind;
    float inertia;
};

// A slider is held at a point off its centre of mass, so that the gear's push along the axis also
// has a lever arm about the centre.
const ktVec2 sliderAnchor(0.3f, -0.4f);

ktJoint* mount(Scene& scene, const SideCase& side, ktVec2 at, ktVec2 axis) {
    ktBody* ground = scene.world.groundBody;
    if (side.kind == Kind::revolute) {
        ktRevoluteJointDef def;
        def.type = ktJointType::revolute;
        def.body1 = ground;
        def.body2 = placeBody(scene, {1.0f, side.inertia}, at, 0.2f);
        def.localAnchor1 = ground->localPoint(at);
        return scene.world.createJoint(def);
    }
    ktPrismaticJointDef def;
    def.type = ktJointType::prismatic;
    def.body1 = ground;
    def.body2 = placeBody(scene, {side.inertia, 1.0f}, at, 0.2f);
    def.localAnchor1 = ground->localPoint(def.body2->worldPoint(sliderAnchor));
    def.localAnchor2 = sliderAnchor;
    def.localAxis1 = axis;
    def.referenceAngle = 0.2f - ground->angle();
    return scene.world.createJoint(def);
}

float coordinateOf(const ktJoint* joint) {
    if (const auto* revolute = dynamic_cast<const ktRevoluteJoint*>(joint)) {
        return revolute->getJointAngle();
    }
    return dynamic_cast<const ktPrismaticJoint*>(joint)->getJointTranslation();
}

float speedOf(const ktJoint* joint) {
    if (const auto* revolute = dynamic_cast<const ktRevoluteJoint*>(joint)) {
        return revolute->getJointSpeed();
    }
    return dynamic_cast<const ktPrismaticJoint*>(joint)->getJointSpeed();
}

ktGearJointDef gearDef(ktJoint* joint1, ktJoint* joint2, float ratio) {
    ktGearJointDef def;
    def.joint1 = joint1;
    def.joint2 = joint2;
    def.ratio = ratio;
    return def;
}

// Two geared joints in a world without gravity, on a turned ground body; a slider on side 1 moves
// along axis1, one on side 2 along axis2, both in ground coordinates.
struct GearTrain {
    GearTrain(SideCase side1, SideCase side2, float ratio) {
        scene.world.setAllowSleep(false);
        scene.world.groundBody->setTransform({0.5f, -0.5f}, 0.7f);
        joint1 = mount(scene, side1, {-3.0f, 1.0f}, axis1);
        joint2 = mount(scene, side2, {3.0f, -1.0f}, axis2);
        gear = dynamic_cast<ktGearJoint*>(scene.world.createJoint(gearDef(joint1, joint2, ratio)));
    }
    float geared() const { return coordinateOf(joint1) + gear->getRatio() * coordinateOf(joint2); }
    ktVec2 worldAxis1() const { return scene.world.groundBody->worldVector(axis1); }
    ktVec2 worldAxis2() const { return scene.world.groundBody->worldVector(axis2); }

    const ktVec2 axis1{0.6f, 0.8f};
    const ktVec2 axis2{1.0f, 0.0f};
    Scene scene;
    ktJoint* joint1 = nullptr;
    ktJoint* joint2 = nullptr;
    ktGearJoint* gear = nullptr;
};

TEST(GearJointDef, ConstructorSetsTypeGearNullBodiesAndRatioOne) {
    ktGearJointDef def;
    EXPECT_EQ(def.type, ktJointType::gear);
    EXPECT_EQ(def.body1, nullptr);
    EXPECT_EQ(def.body2, nullptr);
    EXPECT_EQ(def.joint1, nullptr);
    EXPECT_EQ(def.joint2, nullptr);
    EXPECT_EQ(def.ratio, 1.0f);
    EXPECT_FALSE(def.collideConnected);
}

struct TrainCase {
    SideCase side1;
    SideCase side2;
    float ratio;
};

class GearJointTrain : public ::testing::TestWithParam<TrainCase> {};

// A generalised force Q drives side 1 only. With q1 + r*q2 fixed the pair moves as one body of inertia
// mu1 + mu2/r^2 seen from side 1:  q1'' = r^2*Q / (r^2*mu1 + mu2),  q2'' = -q1''/r, and the gear pushes
// side 2 with mu2*q2''. A revolute side takes a torque, a prismatic side a force along its axis.
TEST_P(GearJointTrain, DrivenSideCarriesTheOtherAsTheRatioDemands) {
    const TrainCase c = GetParam();
    GearTrain train(c.side1, c.side2, c.ratio);
    ASSERT_NE(train.gear, nullptr);
    const float constant = train.geared();
    EXPECT_FLOAT_EQ(train.gear->constant, constant);

    const float drive = 2.0f;
    const int steps = 30;
    ktBody* driven = train.joint1->getBody2();
    for (int k = 0; k < steps; ++k) {
        if (c.side1.kind == Kind::revolute) {
            driven->torque = drive;
        } else {
            driven->force = drive * train.worldAxis1();
        }
        train.scene.world.step(dt, 10, 8);
        ASSERT_NEAR(train.geared(), constant, 1e-4f) << "step " << k;
    }

    const float r = c.ratio;
    const float accel1 = r * r * drive / (r * r * c.side1.inertia + c.side2.inertia);
    const float accel2 = -accel1 / r;
    const float t = steps * dt;
    EXPECT_NEAR(speedOf(train.joint1), accel1 * t, 1e-4f * std::fabs(accel1 * t));
    EXPECT_NEAR(speedOf(train.joint2), accel2 * t, 1e-4f * std::fabs(accel2 * t));

    const float push = c.side2.inertia * accel2;
    if (c.side2.kind == Kind::revolute) {
        EXPECT_NEAR(train.gear->getConstraintTorque(1.0f / dt), push, 1e-4f * std::fabs(push));
        EXPECT_EQ(train.gear->getConstraintForce(1.0f / dt), ktVec2());
    } else {
        const ktVec2 force = train.gear->getConstraintForce(1.0f / dt);
        EXPECT_NEAR(force.x, push * train.worldAxis2().x, 1e-4f * std::fabs(push));
        EXPECT_NEAR(force.y, push * train.worldAxis2().y, 1e-4f * std::fabs(push));
        EXPECT_NEAR(train.gear->getConstraintTorque(1.0f / dt), 0.0f, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GearJointTrain,
    ::testing::Values(TrainCase{{Kind::revolute, 1.0f}, {Kind::revolute, 1.0f}, 1.0f},
                      TrainCase{{Kind::revolute, 0.5f}, {Kind::revolute, 2.0f}, 3.0f},
                      TrainCase{{Kind::revolute, 1.0f}, {Kind::revolute, 1.0f}, -0.5f},
                      TrainCase{{Kind::revolute, 0.2f}, {Kind::prismatic, 4.0f}, 2.0f},
                      TrainCase{{Kind::prismatic, 3.0f}, {Kind::revolute, 0.5f}, 0.25f},
                      TrainCase{{Kind::prismatic, 1.0f}, {Kind::prismatic, 2.0f}, 1.5f}));

// The gear acts between the two joints' moving bodies, whatever its definition names; the world links
// it into those bodies' joint lists.
TEST(GearJoint, TakesItsBodiesFromTheCoupledJoints) {
    Scene scene;
    ktJoint* wheel = mount(scene, {Kind::revolute, 1.0f}, {0.0f, 0.0f}, {});
    ktJoint* slider = mount(scene, {Kind::prismatic, 1.0f}, {2.0f, 0.0f}, {1.0f, 0.0f});
    ktGearJointDef def = gearDef(wheel, slider, 2.0f);
    def.body1 = scene.body({5.0f, 5.0f});
    def.body2 = def.body1;
    auto* gear = dynamic_cast<ktGearJoint*>(scene.world.createJoint(def));
    ASSERT_NE(gear, nullptr);

    EXPECT_EQ(gear->getJointType(), ktJointType::gear);
    EXPECT_EQ(gear->getBody1(), wheel->getBody2());
    EXPECT_EQ(gear->getBody2(), slider->getBody2());
    EXPECT_EQ(gear->ground1, scene.world.groundBody);
    EXPECT_EQ(gear->ground2, scene.world.groundBody);
    EXPECT_EQ(gear->revolute1, wheel);
    EXPECT_EQ(gear->prismatic1, nullptr);
    EXPECT_EQ(gear->revolute2, nullptr);
    EXPECT_EQ(gear->prismatic2, slider);
    EXPECT_EQ(gear->getRatio(), 2.0f);
    EXPECT_EQ(gear->getBody1()->jointList->joint, gear);
    EXPECT_EQ(gear->getBody2()->jointList->joint, gear);
    EXPECT_EQ(def.body1->jointList, nullptr);
    EXPECT_EQ(gear->getWorldAnchor1(), wheel->getWorldAnchor2());
    EXPECT_EQ(gear->getWorldAnchor2(), slider->getWorldAnchor2());
    EXPECT_EQ(gear->impulse, 0.0f);
}

// A gear reads the joints it couples, so destroying either of them, directly or with a body, takes the
// gear with it and says goodbye to it.
struct JointGoodbyes : ktDestructionListener {
    void sayGoodbye(ktJoint* joint) override { joints.push_back(joint); }
    void sayGoodbye(ktShape*) override {}
    std::vector<ktJoint*> joints;
};

TEST(GearJoint, GoesWithEitherCoupledJoint) {
    for (int side : {1, 2}) {
        Scene scene;
        JointGoodbyes goodbyes;
        scene.world.setDestructionListener(&goodbyes);
        ktJoint* wheel = mount(scene, {Kind::revolute, 1.0f}, {0.0f, 0.0f}, {});
        ktJoint* slider = mount(scene, {Kind::prismatic, 1.0f}, {2.0f, 0.0f}, {1.0f, 0.0f});
        ktJoint* gear = scene.world.createJoint(gearDef(wheel, slider, 2.0f));
        ktJoint* doomed = side == 1 ? wheel : slider;
        ktJoint* kept = side == 1 ? slider : wheel;

        scene.world.destroyJoint(doomed);
        EXPECT_EQ(scene.world.jointCount, 1);
        EXPECT_EQ(scene.world.jointList, kept);
        EXPECT_EQ(goodbyes.joints, std::vector<ktJoint*>{gear});
        EXPECT_EQ(kept->getBody2()->jointList->joint, kept);
        EXPECT_EQ(kept->getBody2()->jointList->next, nullptr);
        scene.world.step(dt, 3, 1);
    }
}

TEST(GearJoint, GoesWithTheGroundOfACoupledJoint) {
    Scene scene;
    ktBody* hub = scene.body({-4.0f, 0.0f});
    ktRevoluteJointDef pin;
    pin.type = ktJointType::revolute;
    pin.body1 = hub;
    pin.body2 = placeBody(scene, {1.0f, 1.0f}, {-4.0f, 0.0f}, 0.0f);
    ktJoint* wheel = scene.world.createJoint(pin);
    ktJoint* slider = mount(scene, {Kind::prismatic, 1.0f}, {2.0f, 0.0f}, {1.0f, 0.0f});
    scene.world.createJoint(gearDef(wheel, slider, 1.0f));

    scene.world.destroyBody(hub);
    EXPECT_EQ(scene.world.jointCount, 1);
    EXPECT_EQ(scene.world.jointList, slider);
    scene.world.step(dt, 3, 1);
}

class GearJointRejects : public ::testing::TestWithParam<int> {};

// Only revolute and prismatic joints have a coordinate to gear; anything else, or no joint at all, is
// refused before the world changes.
TEST_P(GearJointRejects, JointsWithoutAGearableCoordinate) {
    Scene scene;
    ktJoint* wheel = mount(scene, {Kind::revolute, 1.0f}, {0.0f, 0.0f}, {});
    ktBody* other = placeBody(scene, {1.0f, 1.0f}, {3.0f, 0.0f});
    ktJoint* odd = nullptr;
    if (GetParam() == 1) {
        ktDistanceJointDef def;
        def.type = ktJointType::distance;
        def.body1 = scene.world.groundBody;
        def.body2 = other;
        def.length = 3.0f;
        odd = scene.world.createJoint(def);
    } else if (GetParam() == 2) {
        ktLineJointDef def;
        def.type = ktJointType::line;
        def.body1 = scene.world.groundBody;
        def.body2 = other;
        def.localAxis1 = {1.0f, 0.0f};
        odd = scene.world.createJoint(def);
    }
    const int joints = scene.world.jointCount;
    for (const ktGearJointDef& def : {gearDef(wheel, odd, 1.0f), gearDef(odd, wheel, 1.0f)}) {
        try {
            scene.world.createJoint(def);
            ADD_FAILURE() << "geared joint kind " << GetParam();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown joint type.");
        }
    }
    EXPECT_EQ(scene.world.jointCount, joints);
    EXPECT_EQ(other->jointList == nullptr, odd == nullptr);
}

// 0: no joint, 1: distance, 2: line.
INSTANTIATE_TEST_SUITE_P(Kinds, GearJointRejects, ::testing::Values(0, 1, 2));

struct WarmStartCase {
    bool warmStarting;
    float dtRatio;
    float applied;
};

class GearJointWarmStart : public ::testing::TestWithParam<WarmStartCase> {};

// Warm starting re-applies last step's impulse as it was, even when the step length changes.
TEST_P(GearJointWarmStart, ReappliesTheImpulseUnscaled) {
    const WarmStartCase c = GetParam();
    GearTrain train({Kind::revolute, 0.5f}, {Kind::revolute, 0.25f}, 3.0f);
    train.gear->impulse = 0.1f;
    train.gear->prepareConstraints(stepRecord(c.warmStarting, c.dtRatio));
    EXPECT_FLOAT_EQ(train.gear->impulse, c.applied);
    // Rows -1 and -ratio, inverse inertias 2 and 4.
    EXPECT_FLOAT_EQ(train.gear->getBody1()->angularVelocity, -2.0f * c.applied);
    EXPECT_FLOAT_EQ(train.gear->getBody2()->angularVelocity, -12.0f * c.applied);
}

INSTANTIATE_TEST_SUITE_P(Ratios, GearJointWarmStart,
                         ::testing::Values(WarmStartCase{true, 1.0f, 0.1f}, WarmStartCase{true, 0.5f, 0.1f},
                                           WarmStartCase{false, 1.0f, 0.0f}));

class GearJointPositionPass : public ::testing::TestWithParam<float> {};

// Between two wheels the geared coordinate is linear in the angles, so one pass removes the error,
// sharing it in proportion to each side's mobility: inverse inertias 1 and 2, ratio 2, so the row's
// inverse mass is 1 + 2^2*2 = 9 and wheel 1 takes 1/9 of the error. The pass reports success however
// large the error was.
TEST_P(GearJointPositionPass, RemovesTheErrorAndAlwaysReportsSuccess) {
    const float error = GetParam();
    GearTrain train({Kind::revolute, 1.0f}, {Kind::revolute, 0.5f}, 2.0f);
    const float constant = train.geared();
    ktBody* wheel = train.gear->getBody1();
    wheel->sweep.angle += error;
    wheel->updateTransform();
    const float before1 = coordinateOf(train.joint1);
    const float before2 = coordinateOf(train.joint2);
    train.gear->prepareConstraints(stepRecord(false));

    EXPECT_TRUE(train.gear->solvePositionPass(contactBaumgarte));
    EXPECT_NEAR(train.geared(), constant, 1e-5f);
    EXPECT_NEAR(coordinateOf(train.joint1) - before1, -error / 9.0f, 1e-5f);
    EXPECT_NEAR(coordinateOf(train.joint2) - before2, -4.0f * error / 9.0f, 1e-5f);
    EXPECT_EQ(wheel->transform.rotation.col1, ktMat2x2::fromAngle(wheel->angle()).col1) << "transform follows";
}

INSTANTIATE_TEST_SUITE_P(Errors, GearJointPositionPass, ::testing::Values(0.0f, 0.01f, -0.3f, 2.0f));

// A slider 50 m out of gear with its wheel asks for a turn of tens of radians, which other joints
// on the wheel, linearised about its pose, cannot follow: a pass turns the wheel by at most
// maxPassTurn along the same correction, and the passes still close the gap.
TEST(GearJointPositionPass, TurnsAWheelGearedToASliderByBoundedSteps) {
    GearTrain train({Kind::revolute, 1.0f}, {Kind::prismatic, 1.0f}, 1.0f);
    const float constant = train.geared();
    ktBody* slider = train.joint2->getBody2();
    slider->sweep.center += 50.0f * train.worldAxis2();
    slider->updateTransform();
    train.gear->prepareConstraints(stepRecord(false));
    ktBody* wheel = train.joint1->getBody2();
    float gap = std::fabs(train.geared() - constant);
    for (int pass = 0; pass < 400 && gap > 1e-3f; ++pass) {
        const float before = wheel->angle();
        train.gear->solvePositionPass(contactBaumgarte);
        ASSERT_LE(std::fabs(wheel->angle() - before), kinetra::detail::maxPassTurn * 1.0001f) << "pass " << pass;
        const float now = std::fabs(train.geared() - constant);
        ASSERT_LT(now, gap) << "pass " << pass;
        gap = now;
    }
    EXPECT_LT(gap, 1e-3f);
}

// Sliders held off their centres also turn under the correction, which moves their anchors a little
// off the straight push; one pass still removes nearly all of the error.
TEST(GearJoint, PositionPassMovesSlidersBackAlongTheirAxes) {
    for (float error : {0.1f, -0.5f}) {
        GearTrain train({Kind::prismatic, 1.0f}, {Kind::prismatic, 2.0f}, 1.5f);
        const float constant = train.geared();
        const float start = coordinateOf(train.joint1);
        ktBody* slider = train.gear->getBody1();
        slider->sweep.center += error * train.worldAxis1();
        slider->updateTransform();
        train.gear->prepareConstraints(stepRecord(false));

        EXPECT_TRUE(train.gear->solvePositionPass(contactBaumgarte));
        EXPECT_LT(std::fabs(train.geared() - constant), 0.05f * std::fabs(error)) << error;
        const float kept = (coordinateOf(train.joint1) - start) / error;
        EXPECT_GT(kept, 0.0f) << error;
        EXPECT_LT(kept, 1.0f) << error;
    }
}

// One velocity pass removes any geared speed: afterwards speed1 + ratio*speed2 is zero.
TEST(GearJoint, VelocityPassSatisfiesTheGearedSpeed) {
    GearTrain train({Kind::prismatic, 1.5f}, {Kind::revolute, 0.7f}, -1.2f);
    train.gear->getBody1()->linearVelocity = {1.0f, -2.0f};
    train.gear->getBody2()->angularVelocity = 3.0f;
    train.gear->prepareConstraints(stepRecord(false));
    train.gear->solveVelocityPass(stepRecord(false));
    EXPECT_NEAR(speedOf(train.joint1) + train.gear->getRatio() * speedOf(train.joint2), 0.0f, 1e-5f);
}

}  // namespace
