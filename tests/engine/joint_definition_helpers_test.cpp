/*
 * Checks that the initialize helpers fill a definition just as careful filling by hand does. Each
 * entry in cases can build its joint either way, and run puts that joint into a fresh scene, steps
 * it and returns the final state of both bodies. The parameterised test calls run once for each
 * way and compares the results exactly, so a difference in any field that affects the motion shows
 * up without the fields being compared one by one. Two further tests look at the filled
 * definitions directly, for slide axes that are not of unit length and for the bodies a gear takes
 * from its joints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

// Definitions filled by initialize from bodies and world points build joints that move the bodies
// exactly as definitions filled field by field.

using jointrig::Inertia;
using jointrig::placeBody;
using testscene::Scene;

namespace {

// Two turned bodies off the origin, and a ground body; builds the joint under test between them,
// from a hand-filled definition or through initialize.
using Build = std::function<void(Scene&, ktBody* a, ktBody* b, bool initialize)>;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The type is what run expects to find on the joint that build creates last.
struct HelperCase {
    const char* name;
    ktJointType type;
    Build build;
};

const ktVec2 anchor(1.5f, 2.5f);
// Already of unit length, as 0.36 + 0.64 = 1, so the branches that fill by hand can store it
// without normalising.
const ktVec2 unitAxis(0.6f, 0.8f);

// Serves both the prismatic and the line definition, which share these field names. The range
// contains 0, the translation at the start, because both local anchors come from the same world
// point.
template <class Def>
void limitSlide(Def& def) {
    def.enableLimit = true;
    def.lowerTranslation = -0.5f;
    def.upperTranslation = 0.25f;
}

// In each entry the if and else differ only in how the definition is filled. Limits and spring
// settings that initialize does not take are set after the branch, so both runs get the same
// values.
const HelperCase cases[] = {
    {"Revolute", ktJointType::revolute,
     [](Scene& scene, ktBody* a, ktBody* b, bool init) {
         ktRevoluteJointDef def;
         if (init) {
             def.initialize(a, b, anchor);
         } else {
             def.type = ktJointType::revolute;
             def.body1 = a;
             def.body2 = b;
             // Expressing one world point in both bodies' frames makes the anchors coincide at the
             // start, so the joint has no position error to correct.
             def.localAnchor1 = a->localPoint(anchor);
             def.localAnchor2 = b->localPoint(anchor);
             // The present difference in angle becomes the zero of the joint, so the limits below
             // count from the starting pose. With the angles that run passes, this is -0.7 - 0.3 =
             // -1.0.
             def.referenceAngle = b->angle() - a->angle();
         }
         def.enableLimit = true;
         def.lowerAngle = -0.2f;
         def.upperAngle = 0.1f;
         scene.world.createJoint(def);
     }},
    {"Prismatic", ktJointType::prismatic,
     [](Scene& scene, ktBody* a, ktBody* b, bool init) {
         ktPrismaticJointDef def;
         if (init) {
             def.initialize(a, b, anchor, unitAxis);
         } else {
             def.type = ktJointType::prismatic;
             def.body1 = a;
             def.body2 = b;
             def.localAnchor1 = a->localPoint(anchor);
             def.localAnchor2 = b->localPoint(anchor);
             // Stored in the frame of body 1, so the slide direction turns with that body.
             def.localAxis1 = a->localVector(unitAxis);
             def.referenceAngle = b->angle() - a->angle();
         }
         limitSlide(def);
         scene.world.createJoint(def);
     }},
    {"Line", ktJointType::line,
     [](Scene& scene, ktBody* a, ktBody* b, bool init) {
         ktLineJointDef def;
         if (init) {
             def.initialize(a, b, anchor, unitAxis);
         } else {
             def.type = ktJointType::line;
             def.body1 = a;
             def.body2 = b;
             def.localAnchor1 = a->localPoint(anchor);
             def.localAnchor2 = b->localPoint(anchor);
             // Unlike the prismatic entry, this one records no reference angle, since a line joint
             // leaves the relative rotation free.
             def.localAxis1 = a->localVector(unitAxis);
         }
         limitSlide(def);
         scene.world.createJoint(def);
     }},
    {"Distance", ktJointType::distance,
     [](Scene& scene, ktBody* a, ktBody* b, bool init) {
         const ktVec2 anchor2 = b->worldCenter() + ktVec2(0.3f, -0.2f);
         ktDistanceJointDef def;
         if (init) {
             def.initialize(a, b, anchor, anchor2);
         } else {
             def.type = ktJointType::distance;
             def.body1 = a;
             def.body2 = b;
             def.localAnchor1 = a->localPoint(anchor);
             def.localAnchor2 = b->localPoint(anchor2);
             // The rest length is the present distance between the anchors, so the rod starts
             // neither stretched nor compressed.
             def.length = length(anchor2 - anchor);
         }
         scene.world.createJoint(def);
     }},
    {"Pulley", ktJointType::pulley,
     [](Scene& scene, ktBody* a, ktBody* b, bool init) {
         const ktVec2 ground1(-4.0f, 12.0f), ground2(6.0f, 12.0f);
         const ktVec2 anchor1 = a->worldCenter(), anchor2 = b->worldCenter() + ktVec2(0.2f, 0.1f);
         ktPulleyJointDef def;
         if (init) {
             def.initialize(a, b, ground1, ground2, anchor1, anchor2, 1.5f);
         } else {
             def.type = ktJointType::pulley;
             def.body1 = a;
             def.body2 = b;
             def.groundAnchor1 = ground1;
             def.groundAnchor2 = ground2;
             def.localAnchor1 = a->localPoint(anchor1);
             def.localAnchor2 = b->localPoint(anchor2);
             // Each side's length is measured from its own ground point to its anchor in the
             // starting pose, so the rope begins exactly taut.
             def.length1 = length(anchor1 - ground1);
             def.length2 = length(anchor2 - ground2);
             // Longer than the rope allows either side: the rope bounds both.
             def.maxLength1 = 1000.0f;
             def.maxLength2 = 1000.0f;
             def.ratio = 1.5f;
         }
         scene.world.createJoint(def);
     }},
    {"Mouse", ktJointType::mouse,
     [](Scene& scene, ktBody*, ktBody* b, bool init) {
         // Only b is held. Body a takes no part in this joint, yet its final state is compared as
         // well. The target lies 0.5 from the centre of b, from the offset (0.4, 0.3).
         const ktVec2 target = b->worldCenter() + ktVec2(0.4f, 0.3f);
         ktMouseJointDef def;
         if (init) {
             def.initialize(scene.world.groundBody, b, target);
         } else {
             def.type = ktJointType::mouse;
             def.body1 = scene.world.groundBody;
             def.body2 = b;
             def.target = target;
         }
         def.maxForce = 50.0f;
         def.frequencyHz = 4.0f;
         def.dampingRatio = 0.7f;
         scene.world.createJoint(def);
     }},
    {"Gear", ktJointType::gear,
     [](Scene& scene, ktBody* a, ktBody* b, bool init) {
         // The gear couples two joints that must exist first. Both are filled through initialize
         // in either run, so the gear's own definition is the only difference between the runs.
         ktRevoluteJointDef pin;
         // Pinned 0.5 away from its centre, a is turned by gravity, which gives the gear something
         // to transmit. Pinned at the centre it would feel no torque from its weight.
         pin.initialize(scene.world.groundBody, a, a->worldCenter() + ktVec2(0.5f, 0.0f));
         ktJoint* joint1 = scene.world.createJoint(pin);
         ktPrismaticJointDef slide;
         slide.initialize(scene.world.groundBody, b, b->worldCenter(), unitAxis);
         ktJoint* joint2 = scene.world.createJoint(slide);
         ktGearJointDef def;
         if (init) {
             def.initialize(joint1, joint2, 2.0f);
         } else {
             // Neither the type nor the bodies are set here: the gear definition sets its type
             // itself and is built from its joints.
             def.joint1 = joint1;
             def.joint2 = joint2;
             def.ratio = 2.0f;
         }
         scene.world.createJoint(def);
     }},
};

struct BodyState {
    ktVec2 center;
    float angle = 0.0f;
    ktVec2 velocity;
    float spin = 0.0f;
};

// Builds the joint one way, swings the bodies for a second and returns where they end.
std::vector<BodyState> run(const HelperCase& c, bool initialize) {
    // Each call makes its own scene with the same bodies and starting speeds, so nothing carries
    // over from one run to the other.
    Scene scene({0.0f, -10.0f});
    ktBody* a = placeBody(scene, Inertia{2.0f, 0.5f}, {0.0f, 1.0f}, 0.3f, {0.1f, -0.2f});
    ktBody* b = placeBody(scene, Inertia{1.0f, 0.25f}, {3.0f, 2.0f}, -0.7f, {-0.1f, 0.1f});
    a->angularVelocity = 0.5f;
    // Left to fall freely for one second, b would end at (1, 0.5 - 10) = (1, -9.5), the velocity
    // the test uses to tell that the joint had an effect.
    b->linearVelocity = {1.0f, 0.5f};
    c.build(scene, a, b, initialize);
    // The head of the list is the joint created last. This matters for the gear, whose entry
    // creates a pin and a slide before it.
    EXPECT_EQ(scene.world.jointList->getJointType(), c.type);
    for (int k = 0; k < 60; ++k) {
        scene.world.step(jointrig::dt, 10, 8);
    }
    std::vector<BodyState> states;
    // The order fixes the indices the test uses: 0 is a and 1 is b.
    for (const ktBody* body : {a, b}) {
        states.push_back({body->worldCenter(), body->angle(), body->linearVelocity, body->angularVelocity});
    }
    return states;
}

class JointDefinitionHelper : public ::testing::TestWithParam<HelperCase> {};

// The states are compared without a tolerance. That holds only if both ways yield the same floats,
// since a small rounding difference in an anchor or axis could grow over 60 steps. Reordering the
// arithmetic in initialize may therefore fail this test even where the result is equally accurate.
TEST_P(JointDefinitionHelper, BuildsAJointThatMovesTheBodiesAsTheHandFilledOne) {
    std::vector<BodyState> byHand = run(GetParam(), false);
    std::vector<BodyState> initialized = run(GetParam(), true);
    for (std::size_t k = 0; k < byHand.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "body " << k);
        EXPECT_EQ(initialized[k].center, byHand[k].center);
        EXPECT_EQ(initialized[k].angle, byHand[k].angle);
        EXPECT_EQ(initialized[k].velocity, byHand[k].velocity);
        EXPECT_EQ(initialized[k].spin, byHand[k].spin);
    }
    // The joint did something: the bodies are not where a free fall takes them.
    EXPECT_NE(byHand[1].velocity, ktVec2(1.0f, 0.5f - 10.0f));
}

INSTANTIATE_TEST_SUITE_P(Kinds, JointDefinitionHelper, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JointDefinitionInitialize, SlideAxesComeOutOfUnitLengthInBody1) {
    Scene scene;
    // Turning a by 0.9 makes its local axis differ from the world axis, so an axis stored without
    // conversion would fail.
    ktBody* a = placeBody(scene, Inertia{1.0f, 1.0f}, {0.0f, 0.0f}, 0.9f);
    ktBody* b = placeBody(scene, Inertia{1.0f, 1.0f}, {1.0f, 0.0f});
    ktPrismaticJointDef prismatic;
    prismatic.initialize(a, b, {0.5f, 0.0f}, {3.0f, 4.0f});
    ktLineJointDef line;
    line.initialize(a, b, {0.5f, 0.0f}, {3.0f, 4.0f});
    for (ktVec2 local : {prismatic.localAxis1, line.localAxis1}) {
        // Turned back into world coordinates, (3, 4) of length 5 must come out as (0.6, 0.8). The
        // tolerance covers the rounding of the two rotations.
        ktVec2 world = a->worldVector(local);
        EXPECT_NEAR(world.x, 0.6f, 1e-6f);
        EXPECT_NEAR(world.y, 0.8f, 1e-6f);
    }
}

TEST(JointDefinitionInitialize, GearNamesTheMovingBodiesOfItsJoints) {
    Scene scene;
    ktBody* a = placeBody(scene, Inertia{1.0f, 1.0f}, {0.0f, 0.0f});
    ktBody* b = placeBody(scene, Inertia{1.0f, 1.0f}, {2.0f, 0.0f});
    ktRevoluteJointDef pin1, pin2;
    // The ground is body 1 of each pin and the moving body is body 2, the one the gear is expected
    // to pick up.
    pin1.initialize(scene.world.groundBody, a, a->worldCenter());
    pin2.initialize(scene.world.groundBody, b, b->worldCenter());
    ktGearJointDef gear;
    // C++ does not fix which of the two createJoint calls runs first, so the order in the world's
    // list may vary. The argument positions still decide which joint comes first in the gear, and
    // the checks depend only on that.
    gear.initialize(scene.world.createJoint(pin1), scene.world.createJoint(pin2), 3.0f);
    EXPECT_EQ(gear.type, ktJointType::gear);
    EXPECT_EQ(gear.body1, a);
    EXPECT_EQ(gear.body2, b);
    EXPECT_EQ(gear.ratio, 3.0f);
}

}  // namespace
