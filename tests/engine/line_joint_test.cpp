#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/slider_joint_cases.h"
#include "tests/engine/test_scene.h"

namespace slidercases {

INSTANTIATE_TYPED_TEST_SUITE_P(LineJoint, SliderJoint, ktLineJoint);

}  // namespace slidercases

namespace {

using jointrig::dt;
using slidercases::createSlide;
using slidercases::slideDef;
using slidercases::unit;
using testscene::Scene;

constexpr float g = 10.0f;

// A spinning wheel on an incline, held at its centre: it slides at the projected gravity while a
// torque on it speeds its spin exactly as if it were free.
TEST(LineJoint, WheelTurnsFreelyWhileSliding) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    const float inertia = 0.5f;
    ktBody* wheel = jointrig::placeBody(scene, {1.5f, inertia}, {0.0f, 4.0f});
    wheel->angularVelocity = 3.0f;
    const ktVec2 axis = unit(-0.4f);
    ktLineJoint* joint = createSlide<ktLineJoint>(
        scene.world, slideDef<ktLineJoint>(scene.world.groundBody, wheel, wheel->worldCenter(), axis));

    const float torque = 0.8f;
    const int n = 60;
    for (int k = 0; k < n; ++k) {
        wheel->torque = torque;
        scene.world.step(dt, 10, 8);
        ASSERT_EQ(joint->getConstraintTorque(1.0f / dt), 0.0f);
    }
    const float t = static_cast<float>(n) * dt;
    EXPECT_NEAR(wheel->angularVelocity, 3.0f + t * torque / inertia, 1e-4f);
    EXPECT_NEAR(joint->getJointSpeed(), t * dot(axis, ktVec2(0.0f, -g)), 1e-3f);
    EXPECT_NEAR(cross(axis, wheel->worldCenter() - ktVec2(0.0f, 4.0f)), 0.0f, 1e-4f);
}

// A bar hung by its upper end from a horizontal line: nothing pushes it sideways, so its centre
// stays above the same point, and it swings with 2*pi*sqrt(I / (m*g*d)), the inertia about its
// own centre and d from the anchor to the centre.
TEST(LineJoint, BarHungFromALineSwingsAboutItsOwnCentre) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    const float halfLength = 1.0f;
    const float theta0 = 0.05f;
    ktBodyDef def(ktVec2(0.0f, 5.0f) + halfLength * ktVec2(std::sin(theta0), -std::cos(theta0)), theta0);
    def.allowFreeze = false;
    ktBody* bar = scene.world.createBody(def);
    testscene::addBox(bar, 0.05f, halfLength);
    bar->setMassFromShapes();
    const float centreX = bar->worldCenter().x;
    createSlide<ktLineJoint>(scene.world,
                             slideDef<ktLineJoint>(scene.world.groundBody, bar, bar->worldPoint({0.0f, halfLength}),
                                                   {1.0f, 0.0f}));

    std::vector<float> angles;
    for (int k = 0; k < 60 * 6; ++k) {
        scene.world.step(dt, 10, 8);
        angles.push_back(bar->angle());
        ASSERT_NEAR(bar->worldCenter().x, centreX, 1e-4f) << "step " << k;
    }
    std::vector<float> crossings;
    for (size_t k = 1; k < angles.size(); ++k) {
        if (angles[k - 1] < 0.0f && angles[k] >= 0.0f) {
            crossings.push_back(dt * (static_cast<float>(k - 1) + angles[k - 1] / (angles[k - 1] - angles[k])));
        }
    }
    ASSERT_GE(crossings.size(), 4u);
    const float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
    const float expected = 2.0f * std::numbers::pi_v<float> * std::sqrt(bar->inertia / (bar->mass * g * halfLength));
    EXPECT_NEAR(period, expected, 0.002f * expected);
}

}  // namespace
