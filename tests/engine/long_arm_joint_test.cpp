#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

// Joints whose anchors lie far from the bodies' centres: the constraint matrices then mix entries
// of order arm² with determinants of order 1, and a solve that loses the difference pushes the
// wrong way.

using jointrig::Inertia;
using jointrig::placeBody;
using jointrig::weldDef;
using testscene::Scene;

namespace {

constexpr float g = 10.0f;
constexpr int directions = 36;
// A 1 m x 1 m box of 1 kg.
constexpr Inertia box{1.0f, 1.0f / 6.0f};

ktVec2 direction(int k) {
    float angle = static_cast<float>(k) * (2.0f * std::numbers::pi_v<float> / directions);
    return {std::cos(angle), std::sin(angle)};
}

// A slide along worldAxis whose equal limits hold the translation at 0.
ktPrismaticJointDef heldSlideDef(ktBody* body1, ktBody* body2, ktVec2 anchor, ktVec2 worldAxis) {
    ktPrismaticJointDef def;
    def.initialize(body1, body2, anchor, worldAxis);
    def.enableLimit = true;
    def.lowerTranslation = 0.0f;
    def.upperTranslation = 0.0f;
    return def;
}

ktGearJointDef gearDef(ktJoint* joint1, ktJoint* joint2) {
    ktGearJointDef def;
    def.initialize(joint1, joint2, 1.0f);
    return def;
}

struct Pose {
    ktVec2 center;
    float angle = 0.0f;
};

struct Tolerance {
    float drift;  // of each centre and angle from where it started, at any step
    float speed;  // linear and angular, at the end
};

// Runs the scene for two seconds of dt steps (or the given sequence of steps) and expects every
// body held by the joints to stay finite and where it started.
void expectAtRest(Scene& scene, const std::vector<ktBody*>& bodies, Tolerance tolerance,
                  const std::vector<float>& steps = std::vector<float>(120, jointrig::dt)) {
    std::vector<Pose> start;
    for (const ktBody* b : bodies) {
        start.push_back({b->worldCenter(), b->angle()});
    }
    std::vector<float> drift(bodies.size(), 0.0f);
    for (float step : steps) {
        scene.world.step(step, 10, 8);
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            const ktBody* b = bodies[k];
            drift[k] = std::fmax(drift[k], std::fmax(length(b->worldCenter() - start[k].center),
                                                     std::fabs(b->angle() - start[k].angle)));
        }
    }
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const ktBody* b = bodies[k];
        SCOPED_TRACE(::testing::Message() << "body " << k);
        ASSERT_TRUE(std::isfinite(b->worldCenter().x) && std::isfinite(b->worldCenter().y) &&
                    std::isfinite(b->angle()) && std::isfinite(b->linearVelocity.x) &&
                    std::isfinite(b->linearVelocity.y) && std::isfinite(b->angularVelocity));
        EXPECT_LT(drift[k], tolerance.drift);
        EXPECT_LT(length(b->linearVelocity), tolerance.speed);
        EXPECT_LT(std::fabs(b->angularVelocity), tolerance.speed);
    }
}

// How a box at the origin is held with its anchor arm metres away in one direction.
using Hold = std::function<std::vector<ktBody*>(Scene&, ktBody* box, ktVec2 pivot)>;

struct HoldCase {
    const char* name;
    Hold hold;
};

const HoldCase holds[] = {
    {"Weld",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         scene.world.createJoint(weldDef(scene.world.groundBody, b, pivot));
         return std::vector<ktBody*>{b};
     }},
    // The same weld with the box as body1.
    {"WeldToTheGround",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         scene.world.createJoint(weldDef(b, scene.world.groundBody, pivot));
         return std::vector<ktBody*>{b};
     }},
    {"SlideAlongTheArm",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         scene.world.createJoint(heldSlideDef(scene.world.groundBody, b, pivot, pivot * (1.0f / length(pivot))));
         return std::vector<ktBody*>{b};
     }},
    {"SlideAslantTheArm",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         ktVec2 aslant = mul(ktMat2x2::fromAngle(0.8f), pivot * (1.0f / length(pivot)));
         scene.world.createJoint(heldSlideDef(scene.world.groundBody, b, pivot, aslant));
         return std::vector<ktBody*>{b};
     }},
    {"SlideAcrossTheArm",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         ktVec2 across(-pivot.y / length(pivot), pivot.x / length(pivot));
         scene.world.createJoint(heldSlideDef(scene.world.groundBody, b, pivot, across));
         return std::vector<ktBody*>{b};
     }},
    // A gear between two welds, and between a weld and a held slide, of twin boxes at the same
    // place: the gear's row then asks for nothing the welds do not already hold.
    {"GearOfTwoWelds",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         ktBody* twin = placeBody(scene, box, {0.0f, 0.0f});
         ktJoint* weld1 = scene.world.createJoint(weldDef(scene.world.groundBody, b, pivot));
         ktJoint* weld2 = scene.world.createJoint(weldDef(scene.world.groundBody, twin, -1.0f * pivot));
         scene.world.createJoint(gearDef(weld1, weld2));
         return std::vector<ktBody*>{b, twin};
     }},
    {"GearOfAWeldAndAHeldSlide",
     [](Scene& scene, ktBody* b, ktVec2 pivot) {
         ktBody* twin = placeBody(scene, box, {0.0f, 0.0f});
         ktJoint* weld = scene.world.createJoint(weldDef(scene.world.groundBody, b, pivot));
         ktVec2 across(-pivot.y / length(pivot), pivot.x / length(pivot));
         ktJoint* slide = scene.world.createJoint(heldSlideDef(scene.world.groundBody, twin, pivot, across));
         scene.world.createJoint(gearDef(weld, slide));
         return std::vector<ktBody*>{b, twin};
     }},
};

class LongArmHold : public ::testing::TestWithParam<std::tuple<HoldCase, float>> {};

TEST_P(LongArmHold, KeepsTheBoxAtRestUnderGravityInEveryDirection) {
    const auto& [hold, arm] = GetParam();
    for (int k = 0; k < directions; ++k) {
        SCOPED_TRACE(::testing::Message() << "pivot direction " << 10 * k << " degrees");
        Scene scene({0.0f, -g});
        ktBody* b = placeBody(scene, box, {0.0f, 0.0f});
        std::vector<ktBody*> held = hold.hold(scene, b, arm * direction(k));
        expectAtRest(scene, held, {1e-3f, 1e-3f});
    }
}

INSTANTIATE_TEST_SUITE_P(Arms, LongArmHold,
                         ::testing::Combine(::testing::ValuesIn(holds),
                                            ::testing::Values(1.0f, 10.0f, 60.0f, 100.0f, 200.0f, 500.0f)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Arm" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

// Two welds sharing the middle body of a chain ground - a - b, each with a 72 m arm. The velocity
// passes of such a chain converge slowly, so the bodies keep some speed that the position passes
// take back: the chain stays in place, not still.
TEST(LongArmHold, ChainOfTwoWeldsSharingABodyStaysFiniteAndInPlace) {
    constexpr float arm = 72.0f;
    for (int k = 0; k < directions; ++k) {
        SCOPED_TRACE(::testing::Message() << "pivot direction " << 10 * k << " degrees");
        Scene scene({0.0f, -g});
        ktBody* a = placeBody(scene, box, {0.0f, 0.0f});
        ktBody* b = placeBody(scene, box, arm * direction(k + 3) - arm * direction(k + 12), 0.3f);
        scene.world.createJoint(weldDef(scene.world.groundBody, a, arm * direction(k)));
        scene.world.createJoint(weldDef(a, b, arm * direction(k + 3)));
        expectAtRest(scene, {a, b}, {2e-3f * arm, 0.25f * arm});
    }
}

// Every hold at 500 m carried through steps of changing length, so that warm starting scales last
// step's impulses by ratios far from 1 (the gear re-applies its impulse unscaled).
TEST(LongArmHold, EveryHoldStaysAtRestThroughChangingStepLengths) {
    std::vector<float> steps;
    for (int k = 0; k < 20; ++k) {
        for (float step : {1.0f / 60.0f, 1.0f / 10.0f, 1.0f / 240.0f, 1.0f / 30.0f}) {
            steps.push_back(step);
        }
    }
    for (const HoldCase& hold : holds) {
        for (int k = 0; k < directions; ++k) {
            SCOPED_TRACE(::testing::Message() << hold.name << ", pivot direction " << 10 * k << " degrees");
            Scene scene({0.0f, -g});
            ktBody* b = placeBody(scene, box, {0.0f, 0.0f});
            expectAtRest(scene, hold.hold(scene, b, 500.0f * direction(k)), {1e-3f, 1e-3f}, steps);
        }
    }
}

// A box held 150 m from its anchor at an angle 3 rad from where it stands (a weld by its limits,
// a slide by its reference angle) is turned round by large steps, while a stiff spring to the
// ground pulls it against the hold. The hold's impulse carried into the next step no longer fits
// its turned arm; warm started, it kicked the box, and the weld and the spring fought the kick
// with impulses ten times larger each step until the box left float's range.
TEST(LongArmHold, TurningHoldAgainstASpringKeepsItsImpulsesBounded) {
    const ktVec2 start(-300.0f, 0.0f), anchor(-150.0f, 0.0f);
    const std::function<ktJoint*(Scene&, ktBody*)> holds[] = {
        [&](Scene& scene, ktBody* b) {
            ktRevoluteJointDef def = weldDef(scene.world.groundBody, b, anchor);
            def.lowerAngle = def.upperAngle = -3.0f;
            return scene.world.createJoint(def);
        },
        [&](Scene& scene, ktBody* b) {
            ktPrismaticJointDef def = heldSlideDef(scene.world.groundBody, b, anchor, {0.0f, 1.0f});
            def.referenceAngle = -3.0f;
            return scene.world.createJoint(def);
        },
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(::testing::Message() << "hold " << (&hold - holds));
        Scene scene;
        ktBody* b = placeBody(scene, {0.85f, 4.0f}, start);
        ktJoint* held = hold(scene, b);
        ktDistanceJointDef spring;
        spring.initialize(b, scene.world.groundBody, start + ktVec2(0.0f, 1.8f), {1.8f, 0.0f});
        spring.length = 20.0f;
        spring.frequencyHz = 27.5f;
        spring.dampingRatio = 1.3f;
        ktJoint* pull = scene.world.createJoint(spring);
        constexpr float dt = 1.0f / 15.0f;
        for (int s = 0; s < 120; ++s) {
            scene.world.step(dt, 15, 8);
            ASSERT_TRUE(std::isfinite(b->worldCenter().x) && std::isfinite(b->worldCenter().y)) << "step " << s;
            // The spring pulls with at most its stiffness times the widest stretch the hold allows.
            ASSERT_LT(length(pull->getConstraintForce(1.0f / dt)), 1e8f) << "step " << s;
            ASSERT_LT(length(held->getConstraintForce(1.0f / dt)), 1e8f) << "step " << s;
        }
    }
}

// A light rod welded 150 m out to a static body that is given a spin (a velocity the static body
// never follows, so the weld turns the rod 2.6 rad a step at dt = 0.0435 s), with a heavy body
// pinned near the rod's centre and held by a line to a second spinning static body. The rod's
// lever term is hundreds of times its linear one, short of the long-arm share; its weld's impulse,
// carried across such a turn, kicked the rod, and the pin and the line fought the kick with
// impulses several times larger each step until the bodies left float's range.
TEST(LongArmHold, FarTurningWeldOfALightRodKeepsItsImpulsesBounded) {
    Scene scene({0.0f, -10.0f}, 1000.0f);
    ktBody* spinner = scene.body({300.0f, -30.0f});
    spinner->linearVelocity = {-60.0f, -60.0f};
    spinner->angularVelocity = -60.0f;
    ktBody* spinner2 = scene.body({154.0f, -1.0f});
    spinner2->linearVelocity = {60.0f, 60.0f};
    spinner2->angularVelocity = 60.0f;
    const ktVec2 weldAnchor(146.5f, -42.5f);
    ktBody* rod = placeBody(scene, {0.085f, 3.5f}, weldAnchor + ktVec2(0.0f, 154.0f));
    ktBody* heavy = placeBody(scene, {75.0f, 860.0f}, rod->worldCenter() + ktVec2(7.0f, 8.5f));
    ktJoint* weld = scene.world.createJoint(weldDef(spinner, rod, weldAnchor));
    ktRevoluteJointDef pin;
    pin.initialize(rod, heavy, heavy->worldCenter());
    ktJoint* pinned = scene.world.createJoint(pin);
    ktLineJointDef line;
    line.initialize(heavy, spinner2, heavy->worldCenter(), {1.0f, 0.0f});
    line.localAnchor2 = spinner2->localPoint({179.5f, -28.0f});
    scene.world.createJoint(line);
    std::vector<float> steps(12, 4.76e-4f);
    steps.insert(steps.end(), 40, 0.0435f);
    for (std::size_t s = 0; s < steps.size(); ++s) {
        scene.world.step(steps[s], 9, 4);
        for (const ktBody* b : {rod, heavy}) {
            ASSERT_TRUE(std::isfinite(b->worldCenter().x) && std::isfinite(b->worldCenter().y)) << "step " << s;
        }
        ASSERT_LT(length(weld->getConstraintForce(1.0f)), 1e8f) << "step " << s;
        ASSERT_LT(length(pinned->getConstraintForce(1.0f)), 1e8f) << "step " << s;
    }
}

// A box hung by a line joint from a point far away swings as a pendulum about it: the anchor stays
// on the pivot and the energy does not grow.
TEST(LongArmHold, LineJointPendulumKeepsItsPivotAndEnergy) {
    for (float arm : {60.0f, 500.0f}) {
        for (int k = 0; k < directions; ++k) {
            SCOPED_TRACE(::testing::Message() << "arm " << arm << " direction " << 10 * k << " degrees");
            Scene scene({0.0f, -g});
            ktBody* b = placeBody(scene, box, {0.0f, 0.0f});
            ktVec2 pivot = arm * direction(k);
            ktLineJointDef def;
            def.initialize(scene.world.groundBody, b, pivot, {1.0f, 0.0f});
            def.enableLimit = true;
            def.lowerTranslation = 0.0f;
            def.upperTranslation = 0.0f;
            ktJoint* joint = scene.world.createJoint(def);
            for (int s = 0; s < 120; ++s) {
                scene.world.step(jointrig::dt, 10, 8);
            }
            ASSERT_TRUE(std::isfinite(b->angularVelocity) && std::isfinite(b->worldCenter().x));
            EXPECT_LT(length(joint->getWorldAnchor2() - pivot), 1e-2f);
            float energy = 0.5f * box.mass * lengthSquared(b->linearVelocity) +
                           0.5f * box.inertia * b->angularVelocity * b->angularVelocity +
                           box.mass * g * b->worldCenter().y;
            EXPECT_LT(energy, 1e-2f);
        }
    }
}

}  // namespace
