#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

// A slide whose anchor is hundreds of metres to kilometres from a body's centre, with the body
// turned or spinning far from the slide's angle. Its position pass is then linearised through a
// lever so long that both the turn it computes (a sum of terms that cancel) and the shift at the
// lever's end leave float's and the linearisation's reach; each pass must stay bounded, so that
// the body returns to its slide instead of being thrown kilometres away.

using jointrig::Inertia;
using jointrig::placeBody;
using testscene::Scene;

namespace {

// Far enough that nothing leaves the world box.
constexpr float worldHalfSize = 1e6f;

ktVec2 direction(float degrees) {
    float angle = degrees * (std::numbers::pi_v<float> / 180.0f);
    return {std::cos(angle), std::sin(angle)};
}

bool finite(const ktBody* b) {
    return std::isfinite(b->sweep.center.x) && std::isfinite(b->sweep.center.y) && std::isfinite(b->sweep.angle);
}

// Steps without velocity passes (which would damp what the position passes do) until done() or for
// steps steps, asserting that body stays finite and within reach of the origin.
template <class Done>
void stepWithinReach(Scene& scene, const ktBody* body, float reach, int steps, Done done) {
    for (int step = 0; step < steps && !done(); ++step) {
        scene.world.step(jointrig::dt, 0, 10);
        ASSERT_TRUE(finite(body)) << "step " << step;
        ASSERT_LT(length(body->worldCenter()), reach) << "step " << step;
    }
}

// Holds body to the ground by a slide anchored lever metres away in direction degrees, its axis
// 17 degrees off the lever. The body is body1, so turning it swings the axis through the lever.
ktPrismaticJoint* slideToGround(Scene& scene, ktBody* body, float lever, float degrees, bool limited) {
    ktPrismaticJointDef def;
    def.initialize(body, scene.world.groundBody, lever * direction(degrees), direction(degrees + 17.0f));
    def.enableLimit = limited;
    def.lowerTranslation = -1.0f;
    def.upperTranslation = 1.0f;
    return static_cast<ktPrismaticJoint*>(scene.world.createJoint(def));
}

// How far the slide's anchor on the ground lies off the axis through the body's anchor.
float offAxis(const ktPrismaticJoint* joint) {
    ktVec2 axis = joint->body1->worldVector(joint->localXAxis1);
    return cross(axis, joint->getWorldAnchor2() - joint->getWorldAnchor1());
}

struct TurnedCase {
    float lever;
    float degrees;
    float turn;
};

class TurnedFarFromALimitedSlide : public ::testing::TestWithParam<TurnedCase> {};

// The bodies keep no speed, so the position passes alone bring the body back: the slide closes,
// the angle restored and the translation inside the limits. Bounded passes on such levers turn
// the body back slowly, its centre swinging round the ground's anchor a few levers out at most;
// unbounded ones threw it hundreds of levers away.
TEST_P(TurnedFarFromALimitedSlide, ComesBackOntoItsSlide) {
    const TurnedCase c = GetParam();
    Scene scene({0.0f, 0.0f}, worldHalfSize);
    scene.world.setAllowSleep(false);
    ktBody* body = placeBody(scene, Inertia{27.2f, 151.6f}, {0.0f, 0.0f});
    ktPrismaticJoint* joint = slideToGround(scene, body, c.lever, c.degrees, true);
    body->setTransform({0.0f, 0.0f}, c.turn);
    auto holds = [&] {
        float translation = joint->getJointTranslation();
        return std::fabs(body->angle()) < 1e-4f && std::fabs(offAxis(joint)) < 0.05f && translation > -1.05f &&
               translation < 1.05f;
    };
    stepWithinReach(scene, body, 6.0f * c.lever, 3000, holds);
    EXPECT_TRUE(holds()) << "angle " << body->angle() << ", off the axis by " << offAxis(joint)
                         << ", translation " << joint->getJointTranslation();
}

INSTANTIATE_TEST_SUITE_P(Levers, TurnedFarFromALimitedSlide,
                         ::testing::Values(TurnedCase{1000.0f, 330.0f, 100.0f}, TurnedCase{3000.0f, 300.0f, 100.0f}));

// Turned hundreds of turns, the body takes longer to come back than a test may run; meanwhile its
// passes, whose turn is a sum of terms cancelling in float, must still keep it near its slide.
TEST(TurnedFarFromALimitedSlide, HundredsOfTurnsOffStaysWithinReach) {
    for (float lever : {3000.0f, 10000.0f}) {
        SCOPED_TRACE(::testing::Message() << "lever " << lever);
        Scene scene({0.0f, 0.0f}, worldHalfSize);
        scene.world.setAllowSleep(false);
        ktBody* body = placeBody(scene, Inertia{27.2f, 151.6f}, {0.0f, 0.0f});
        slideToGround(scene, body, lever, 240.0f, true);
        body->setTransform({0.0f, 0.0f}, 848.0f);
        stepWithinReach(scene, body, 6.0f * lever, 600, [] { return false; });
    }
}

struct SpinningCase {
    float degrees;
    float spin;
};

class SpinningOnAFarSlide : public ::testing::TestWithParam<SpinningCase> {};

// A small body with a rod to the ground near it spins on a slide anchored 2 km away, and without
// velocity passes nothing stops the spin: the rod's passes turn it one way and the slide's the
// other, step after step. Neither joint can hold, but the body must stay near them.
TEST_P(SpinningOnAFarSlide, StaysWithinTheLeversReach) {
    const float lever = 2000.0f;
    const SpinningCase c = GetParam();
    Scene scene({0.0f, 0.0f}, worldHalfSize);
    scene.world.setAllowSleep(false);
    ktBody* body = placeBody(scene, Inertia{2.54f, 0.025f}, {0.0f, 0.0f});
    slideToGround(scene, body, lever, c.degrees, false);
    ktDistanceJointDef rod;
    rod.type = ktJointType::distance;
    rod.body1 = body;
    rod.body2 = scene.world.groundBody;
    rod.localAnchor1 = {0.1f, 0.0f};
    rod.localAnchor2 = {0.0f, -5.0f};
    rod.length = 2.0f;
    scene.world.createJoint(rod);
    body->angularVelocity = c.spin;
    stepWithinReach(scene, body, 2.0f * lever, 120, [] { return false; });
}

INSTANTIATE_TEST_SUITE_P(Spins, SpinningOnAFarSlide,
                         ::testing::Values(SpinningCase{0.0f, 20.0f}, SpinningCase{0.0f, 59.6f}));

struct PulledPinCase {
    float lever;
    float degrees;
    float gap;
};

class PinPulledAlongAFarArm : public ::testing::TestWithParam<PulledPinCase> {};

// A slender body pinned to the ground at the end of an arm thousands of radii of gyration long,
// the ground's anchor a little further out along the arm: the pin pulls through the centre and
// needs next to no turn. The turn a pass applies is a float cross product of the arm and the
// impulse, whose rounding alone, at such lengths, swings the arm's end by many times the gap;
// each pass must still keep the swing within the bound, and the pin must close.
TEST_P(PinPulledAlongAFarArm, SwingsTheArmWithinTheBound) {
    const PulledPinCase c = GetParam();
    Scene scene({0.0f, 0.0f}, worldHalfSize);
    ktBody* body = placeBody(scene, Inertia{1.0f, 0.01f}, {0.0f, 0.0f});
    ktVec2 along = direction(c.degrees);
    ktRevoluteJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = body;
    def.body2 = scene.world.groundBody;
    def.localAnchor1 = c.lever * along;
    def.localAnchor2 = (c.lever + c.gap) * along + 0.37f * ktVec2(-along.y, along.x);
    ktJoint* pin = scene.world.createJoint(def);
    const float bound = static_cast<float>(kinetra::detail::maxPassReach);
    auto gap = [&] { return length(pin->getWorldAnchor2() - pin->getWorldAnchor1()); };
    for (int pass = 0; pass < 2000 && gap() > 0.01f; ++pass) {
        const float before = body->angle();
        pin->solvePositionPass(0.0f);
        ASSERT_LE(std::fabs(body->angle() - before) * c.lever, 1.01f * bound) << "pass " << pass;
    }
    EXPECT_LT(gap(), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Arms, PinPulledAlongAFarArm,
                         ::testing::Values(PulledPinCase{3000.0f, 37.5f, 50.0f}, PulledPinCase{3000.0f, 52.1f, 300.0f}));

}  // namespace
