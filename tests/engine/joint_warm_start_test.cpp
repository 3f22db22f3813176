#include <gtest/gtest.h>

#include <cmath>

#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

// A joint carries last step's impulse into the next, scaled by the ratio of the step lengths. The
// impulse that stops a struck body is a one-off, not a force times the step: carried from a very
// short step into a long one it comes back thousands of times larger.

using jointrig::Inertia;
using jointrig::placeBody;
using testscene::Scene;

namespace {

struct Bolted {
    ktBody* beam;
    ktVec2 center;
    float angle;
};

// A beam bolted by pins to the ground 23 m from its centre and to a static body 82 m away on the
// other side: it cannot move at all.
Bolted boltedBeam(Scene& scene) {
    ktBody* beam = placeBody(scene, Inertia{6.67f, 7.22f}, {-7.0f, -45.0f}, 4.19f);
    ktBody* wall = scene.body({30.0f, 30.0f});
    ktVec2 c = beam->worldCenter();
    ktRevoluteJointDef ground;
    ground.initialize(scene.world.groundBody, beam, c + ktVec2(3.5f, 22.7f));
    scene.world.createJoint(ground);
    ktRevoluteJointDef toWall;
    toWall.initialize(beam, wall, c - ktVec2(36.6f, 73.4f));
    scene.world.createJoint(toWall);
    return {beam, c, beam->angle()};
}

}  // namespace

// Struck, the beam is stopped by its pins within a 13 us step; the 1/30 s steps after it must not
// replay that stop 2587 times over, which threw the beam at 5500 m/s.
TEST(JointWarmStart, AStruckBoltedBeamStaysPutWhenTheStepGrowsThousandsOfTimes) {
    Scene scene({0.0f, -10.0f}, 1e4f);
    scene.world.setAllowSleep(false);
    Bolted b = boltedBeam(scene);
    b.beam->linearVelocity = {-7.5f, -24.9f};
    b.beam->angularVelocity = 20.5f;
    scene.world.step(1.2885e-5f, 13, 5);
    for (int step = 0; step < 30; ++step) {
        scene.world.step(1.0f / 30.0f, 4, 7);
        ASSERT_LT(length(b.beam->linearVelocity), 1.0f) << "step " << step;
        ASSERT_LT(std::fabs(b.beam->angularVelocity), 0.1f) << "step " << step;
    }
    EXPECT_LT(length(b.beam->worldCenter() - b.center), 0.05f);
    EXPECT_NEAR(b.beam->angle(), b.angle, 1e-3f);
}

// The mouse joint warm starts whatever the step says, so a second, cold prepare carries its impulse
// again: scaled by the step ratio twice, the kick that was refused comes back larger still.
TEST(JointWarmStart, AMouseJointKickIsNeverCarriedHarderThanTheStepRatioAsks) {
    Scene scene;
    ktBody* ball = scene.dynamicBody({0.0f, 0.0f});
    ktMouseJointDef def;
    def.initialize(scene.world.groundBody, ball, ball->worldCenter());
    def.maxForce = 1e6f;
    def.frequencyHz = 5.0f;
    def.dampingRatio = 0.7f;
    auto* mouse = static_cast<ktMouseJoint*>(scene.world.createJoint(def));
    mouse->impulse = {150.0f, 0.0f};

    ktTimeStep step;
    step.dt = 1.0f / 30.0f;
    step.invDt = 30.0f;
    step.dtRatio = 2.0f;
    step.velocityIterations = 8;
    step.positionIterations = 3;
    step.warmStarting = true;
    prepareJoint(*mouse, step);
    EXPECT_LE(length(ball->linearVelocity), 300.0f);
    EXPECT_LE(length(mouse->impulse), 300.0f);
}
