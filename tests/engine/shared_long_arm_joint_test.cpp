#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

// A body held by several joints at once, with arms of hundreds of metres, whose constraints
// conflict: after the body is moved far away, no pose satisfies them all, and each joint's position
// pass undoes the others'. Each pass must stay bounded so that the conflict only leaves an error.

using jointrig::Inertia;
using jointrig::placeBody;
using jointrig::weldDef;
using testscene::Scene;

namespace {

constexpr Inertia box{1.0f, 1.0f / 6.0f};

ktVec2 direction(float degrees) {
    float angle = degrees * (std::numbers::pi_v<float> / 180.0f);
    return {std::cos(angle), std::sin(angle)};
}

ktPrismaticJointDef slideDef(ktBody* body1, ktBody* body2, ktVec2 anchor, ktVec2 axis, bool limited) {
    ktPrismaticJointDef def;
    def.initialize(body1, body2, anchor, axis);
    def.enableLimit = limited;
    def.lowerTranslation = -1.0f;
    def.upperTranslation = 1.0f;
    return def;
}

// Joins the box at the origin to the ground (and maybe to other bodies) with anchors arm metres away.
using Holds = std::function<void(Scene&, ktBody* box, float arm)>;

struct SharedCase {
    const char* name;
    Holds holds;
};

const SharedCase cases[] = {
    {"WeldAndSlide",
     [](Scene& scene, ktBody* b, float arm) {
         scene.world.createJoint(weldDef(scene.world.groundBody, b, arm * direction(20.0f)));
         scene.world.createJoint(slideDef(scene.world.groundBody, b, arm * direction(200.0f), direction(70.0f), false));
     }},
    {"WeldAndLimitedSlideWithTheBoxFirst",
     [](Scene& scene, ktBody* b, float arm) {
         scene.world.createJoint(weldDef(b, scene.world.groundBody, arm * direction(110.0f)));
         scene.world.createJoint(slideDef(b, scene.world.groundBody, arm * direction(-30.0f), direction(10.0f), true));
     }},
    {"TwoSlidesAcross",
     [](Scene& scene, ktBody* b, float arm) {
         scene.world.createJoint(slideDef(scene.world.groundBody, b, arm * direction(0.0f), direction(0.0f), true));
         scene.world.createJoint(slideDef(scene.world.groundBody, b, arm * direction(90.0f), direction(45.0f), false));
     }},
    {"TwoWeldsAndASlide",
     [](Scene& scene, ktBody* b, float arm) {
         scene.world.createJoint(weldDef(scene.world.groundBody, b, arm * direction(45.0f)));
         scene.world.createJoint(weldDef(scene.world.groundBody, b, arm * direction(225.0f)));
         scene.world.createJoint(slideDef(scene.world.groundBody, b, arm * direction(135.0f), direction(80.0f), true));
     }},
    {"SlideWithTheBoxFirstAndAPinToASecondBox",
     [](Scene& scene, ktBody* b, float arm) {
         ktBody* other = placeBody(scene, {8.0f, 14.0f}, arm * direction(100.0f));
         scene.world.createJoint(slideDef(b, scene.world.groundBody, arm * direction(10.0f), direction(10.0f), true));
         ktRevoluteJointDef pin;
         pin.initialize(b, other, 0.5f * arm * direction(100.0f));
         scene.world.createJoint(pin);
     }},
    // A chain: the box shares its joints with a second body that is itself welded to the ground.
    {"WeldChainWithASlide",
     [](Scene& scene, ktBody* b, float arm) {
         ktBody* other = placeBody(scene, box, arm * direction(300.0f));
         scene.world.createJoint(weldDef(other, b, arm * direction(60.0f)));
         scene.world.createJoint(weldDef(scene.world.groundBody, other, arm * direction(0.0f)));
         scene.world.createJoint(slideDef(scene.world.groundBody, b, arm * direction(180.0f), direction(30.0f), true));
     }},
};

bool finite(const ktBody* b) {
    return std::isfinite(b->sweep.center.x) && std::isfinite(b->sweep.center.y) && std::isfinite(b->sweep.angle) &&
           std::isfinite(b->linearVelocity.x) && std::isfinite(b->linearVelocity.y) &&
           std::isfinite(b->angularVelocity);
}

class SharedLongArmJoints : public ::testing::TestWithParam<std::tuple<SharedCase, float>> {};

// Moved far from where its joints hold it, then stepped: every body stays finite.
TEST_P(SharedLongArmJoints, StayFiniteWhenTheBodyIsMovedFarAway) {
    const auto& [shared, arm] = GetParam();
    for (float moveTo : {0.0f, 30.0f, 1e3f, 1e4f}) {
        for (float turn : {0.0f, 2.5f}) {
            SCOPED_TRACE(::testing::Message() << "moved to " << moveTo << ", turned " << turn);
            Scene scene({0.0f, -10.0f});
            ktBody* b = placeBody(scene, box, {0.0f, 0.0f});
            shared.holds(scene, b, arm);
            b->setTransform(moveTo * direction(250.0f), turn);
            for (int step = 0; step < 120; ++step) {
                scene.world.step(jointrig::dt, 10, 8);
                for (const ktBody* body = scene.world.bodyList; body != nullptr; body = body->next) {
                    ASSERT_TRUE(finite(body)) << "step " << step;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Arms, SharedLongArmJoints,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(100.0f, 200.0f, 500.0f)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Arm" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

}  // namespace
