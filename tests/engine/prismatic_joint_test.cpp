#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/slider_joint_cases.h"
#include "tests/engine/test_scene.h"

namespace slidercases {

INSTANTIATE_TYPED_TEST_SUITE_P(PrismaticJoint, SliderJoint, ktPrismaticJoint);

}  // namespace slidercases

namespace {

using jointrig::dt;
using slidercases::createSlide;
using slidercases::slideDef;
using slidercases::unit;
using testscene::Scene;

TEST(PrismaticJointDef, LeavesTheReferenceAngleUnset) {
    ktPrismaticJointDef def;
    EXPECT_TRUE(std::isnan(def.referenceAngle));
}

// A turned box slides down an incline on an anchor off its centre of mass. Its centre
// accelerates at the projected gravity while the joint holds the angle: the force across the
// axis cancels gravity's other part, and the joint's torque cancels that force's moment.
TEST(PrismaticJoint, OffCentreSliderKeepsItsAngleAndSlidesAtTheProjectedGravity) {
    const ktVec2 gravity(0.0f, -10.0f);
    Scene scene(gravity);
    scene.world.setAllowSleep(false);
    ktBody* box = jointrig::placeBody(scene, {2.0f, 0.4f}, {1.0f, 3.0f}, 0.3f, {0.1f, 0.2f});
    const ktVec2 axis = unit(std::numbers::pi_v<float> / 6.0f);
    const ktVec2 start = box->worldCenter();
    ktPrismaticJoint* joint = createSlide<ktPrismaticJoint>(
        scene.world, slideDef<ktPrismaticJoint>(scene.world.groundBody, box, box->worldPoint({0.6f, -0.4f}), axis));
    EXPECT_EQ(joint->referenceAngle, 0.3f);

    const int n = 60;
    for (int k = 0; k < n; ++k) {
        scene.world.step(dt, 10, 8);
    }
    const float a = dot(axis, gravity);
    const ktVec2 moved = box->worldCenter() - start;
    EXPECT_NEAR(dot(moved, axis), 0.5f * a * dt * dt * static_cast<float>(n * (n + 1)), 1e-3f);
    EXPECT_NEAR(cross(axis, moved), 0.0f, 1e-4f);
    EXPECT_NEAR(box->angle(), 0.3f, 1e-5f);
    EXPECT_NEAR(box->angularVelocity, 0.0f, 1e-5f);

    const ktVec2 force = joint->getConstraintForce(1.0f / dt);
    const ktVec2 across = -box->mass * (gravity - a * axis);
    EXPECT_NEAR(force.x, across.x, 1e-3f);
    EXPECT_NEAR(force.y, across.y, 1e-3f);
    const ktVec2 arm = joint->getWorldAnchor2() - box->worldCenter();
    EXPECT_NEAR(joint->getConstraintTorque(1.0f / dt), -cross(arm, force), 1e-3f);
}

// The joint holds the two angles together, so a rod that cannot be turned and spins drives the
// axis round even when it is body2 and the axis belongs to the bead: the bead slides out as
// s0 cosh(w t) all the same.
TEST(PrismaticJoint, ASpinningRodAsBody2TurnsTheBeadsAxisAndFlingsItOutAsCosh) {
    Scene scene;
    scene.world.setAllowSleep(false);
    const float spin = 2.0f, s0 = 1.0f;
    ktBody* rod = jointrig::placeBody(scene, {1e6f, 0.0f}, {0.0f, 0.0f});
    ktBody* bead = jointrig::placeBody(scene, {1.0f, 0.1f}, {s0, 0.0f});
    createSlide<ktPrismaticJoint>(scene.world, slideDef<ktPrismaticJoint>(bead, rod, bead->worldCenter(), {1.0f, 0.0f}));
    slidercases::expectFlungOutAsCosh(scene.world, rod, bead, spin, s0);
    EXPECT_NEAR(bead->angularVelocity, spin, 1e-3f);
}

}  // namespace
