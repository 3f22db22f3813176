/*
 * Checks what buildJoint makes of a definition and what state a new joint starts in. Definitions
 * keeps one definition of each class, indexed by type value, so a test can put any type value on
 * any class and see whether the factory accepts the pair. The factory tests write the type into
 * these shared definitions as they loop, so each starts from a Definitions of its own.
 * expectRejected and isOfKind judge the outcome of a build. The last two tests leave buildJoint
 * aside: one constructs a joint directly, the other goes through the world and checks that a throw
 * changes nothing there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/test_scene.h"

using testscene::FreeJoint;
using testscene::Scene;

namespace {

// The loops run over plain ints between these two bounds, so revolute must stay the lowest type
// value and line the highest. A kind added after line needs lastKind moved, a new entry in byKind
// and a new case in isOfKind.
constexpr int firstKind = static_cast<int>(ktJointType::revolute);
constexpr int lastKind = static_cast<int>(ktJointType::line);

// Passes only on a std::runtime_error with exactly this message, so an error thrown for some other
// reason still fails. The failure for a joint that does get built is not fatal, which lets the
// calling loops go on to the remaining combinations.
void expectRejected(const ktJointDef& def) {
    try {
        // A joint that is built against expectation is freed here, before the failure is recorded.
        delete buildJoint(def);
        ADD_FAILURE() << "built type " << static_cast<int>(def.type);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown joint type.");
    }
}

// Definitions of every class, each complete enough for its joint to be built, and the joints the
// gear couples. The types are left as the classes' constructors set them.
struct Definitions {
    Definitions() {
        ktBody* a = scene.dynamicBody({0.0f, 0.0f});
        ktBody* b = scene.dynamicBody({1.0f, 0.0f});
        ktBody* ground = scene.world.groundBody;

        // The gear needs two existing joints, so each body is pinned to the ground first. They
        // come from buildJoint and not from the world, which keeps the world's joint list empty
        // and its count at 0, as the first test expects.
        for (ktBody* wheel : {a, b}) {
            ktRevoluteJointDef pin;
            pin.type = ktJointType::revolute;
            pin.body1 = ground;
            pin.body2 = wheel;
            pin.localAnchor1 = wheel->position();
            geared.emplace_back(buildJoint(pin));
        }

        auto revolute = std::make_unique<ktRevoluteJointDef>();
        auto prismatic = std::make_unique<ktPrismaticJointDef>();
        prismatic->localAxis1 = {1.0f, 0.0f};
        prismatic->referenceAngle = 0.0f;
        auto distance = std::make_unique<ktDistanceJointDef>();
        distance->length = 1.0f;
        auto pulley = std::make_unique<ktPulleyJointDef>();
        // The ground anchors lie 5 above the bodies at (0, 0) and (1, 0), which matches the side
        // lengths of 5 below. The maximum of 8 leaves each side slack to grow.
        pulley->groundAnchor1 = {0.0f, 5.0f};
        pulley->groundAnchor2 = {1.0f, 5.0f};
        pulley->length1 = pulley->length2 = 5.0f;
        pulley->maxLength1 = pulley->maxLength2 = 8.0f;
        pulley->ratio = 1.0f;
        auto mouse = std::make_unique<ktMouseJointDef>();
        mouse->target = b->position();
        mouse->maxForce = 100.0f;
        mouse->frequencyHz = 5.0f;
        mouse->dampingRatio = 0.7f;
        auto gear = std::make_unique<ktGearJointDef>();
        // The definition holds plain pointers; geared keeps ownership of both joints.
        gear->joint1 = geared[0].get();
        gear->joint2 = geared[1].get();
        auto line = std::make_unique<ktLineJointDef>();
        line->localAxis1 = {1.0f, 0.0f};

        // Indexed by the type value that names each class; 0 is the base class.
        byKind.push_back(std::make_unique<ktJointDef>());
        // The order of these calls must follow the type values, since a position in the vector is
        // taken as the kind: revolute lands at 1, prismatic at 2 and line at 7.
        byKind.push_back(std::move(revolute));
        byKind.push_back(std::move(prismatic));
        byKind.push_back(std::move(distance));
        byKind.push_back(std::move(pulley));
        byKind.push_back(std::move(mouse));
        byKind.push_back(std::move(gear));
        byKind.push_back(std::move(line));
        for (int kind = 0; kind <= lastKind; ++kind) {
            // The gear is described by its two joints, so its body pointers stay as the
            // constructor left them.
            if (kind != static_cast<int>(ktJointType::gear)) {
                byKind[static_cast<size_t>(kind)]->body1 = a;
                byKind[static_cast<size_t>(kind)]->body2 = b;
            }
        }
    }

    // Returns the stored definition itself, not a copy, so a type written through it stays until
    // the next write. The index is not checked and must lie between 0 and lastKind.
    ktJointDef& of(int kind) { return *byKind[static_cast<size_t>(kind)]; }

    // Members are destroyed in reverse order: the definitions first, then the geared joints they
    // point to, and last the scene with the bodies those joints refer to. Moving scene below the
    // others would break that order.
    Scene scene;
    std::vector<std::unique_ptr<ktJoint>> geared;
    std::vector<std::unique_ptr<ktJointDef>> byKind;
};

// Looks at the object's real class through dynamic_cast and not at its stored type, so the two can
// be checked independently. A null joint or a kind outside the seven gives false.
bool isOfKind(const ktJoint* joint, int kind) {
    switch (static_cast<ktJointType>(kind)) {
    case ktJointType::revolute:
        return dynamic_cast<const ktRevoluteJoint*>(joint) != nullptr;
    case ktJointType::prismatic:
        return dynamic_cast<const ktPrismaticJoint*>(joint) != nullptr;
    case ktJointType::distance:
        return dynamic_cast<const ktDistanceJoint*>(joint) != nullptr;
    case ktJointType::pulley:
        return dynamic_cast<const ktPulleyJoint*>(joint) != nullptr;
    case ktJointType::mouse:
        return dynamic_cast<const ktMouseJoint*>(joint) != nullptr;
    case ktJointType::gear:
        return dynamic_cast<const ktGearJoint*>(joint) != nullptr;
    case ktJointType::line:
        return dynamic_cast<const ktLineJoint*>(joint) != nullptr;
    default:
        return false;
    }
}

// Each type value 1 to 7 builds its own class from its own definition, unlinked.
TEST(BuildJoint, MakesAnUnlinkedJointOfTheClassItsTypeNames) {
    Definitions defs;
    for (int kind = firstKind; kind <= lastKind; ++kind) {
        ktJointDef& def = defs.of(kind);
        // Apart from the gear's, the definitions still carry the type none at this point and would
        // be rejected without this line.
        def.type = static_cast<ktJointType>(kind);
        std::unique_ptr<ktJoint> joint(buildJoint(def));
        ASSERT_NE(joint, nullptr) << kind;
        EXPECT_TRUE(isOfKind(joint.get(), kind)) << kind;
        EXPECT_EQ(joint->getJointType(), def.type);
        EXPECT_EQ(joint->prev, nullptr);
        EXPECT_EQ(joint->next, nullptr);
        for (const ktJointEdge* e : {joint->getEdge1(), joint->getEdge2()}) {
            EXPECT_EQ(e->joint, nullptr) << kind;
            EXPECT_EQ(e->other, nullptr) << kind;
        }
    }
    EXPECT_EQ(defs.scene.world.jointList, nullptr);
    EXPECT_EQ(defs.scene.world.jointCount, 0);
}

// The definition must be of the class its type names; the base class and every other kind's
// class are rejected before anything is read through the wrong class.
TEST(BuildJoint, RejectsADefinitionOfAnotherClassThanItsTypeNames) {
    Definitions defs;
    for (int type = firstKind; type <= lastKind; ++type) {
        for (int kind = 0; kind <= lastKind; ++kind) {
            // Skips the one matching class, leaving 7 rejected classes for each of the 7 types, 49
            // builds in all. Kind 0, the base class, never matches because the types start at 1.
            if (kind == type) {
                continue;
            }
            ktJointDef& def = defs.of(kind);
            def.type = static_cast<ktJointType>(type);
            SCOPED_TRACE(testing::Message() << "type " << type << ", definition of kind " << kind);
            expectRejected(def);
        }
    }
}

// Values outside 1 to 7, none among them, are rejected whatever the definition's class.
TEST(BuildJoint, RejectsTypesOutsideOneToSeven) {
    Definitions defs;
    // 0 and 8 are the direct neighbours of the valid range; the others lie further out, up to the
    // limits of int. With 8 definitions each, the six values give 48 rejections.
    for (int type : {0, -1, 8, 42, INT_MIN, INT_MAX}) {
        for (int kind = 0; kind <= lastKind; ++kind) {
            ktJointDef& def = defs.of(kind);
            def.type = static_cast<ktJointType>(type);
            SCOPED_TRACE(testing::Message() << "type " << type << ", definition of kind " << kind);
            expectRejected(def);
        }
    }
}

// Only the gear definition sets its own type, so any other one left unset is rejected.
TEST(BuildJoint, RejectsEveryDefinitionButTheGearsWhenItsTypeIsLeftUnset) {
    Definitions defs;
    for (int kind = 0; kind <= lastKind; ++kind) {
        if (kind == static_cast<int>(ktJointType::gear)) {
            // This definition would build, so only its preset type is checked.
            EXPECT_EQ(defs.of(kind).type, ktJointType::gear);
            continue;
        }
        EXPECT_EQ(defs.of(kind).type, ktJointType::none) << kind;
        SCOPED_TRACE(testing::Message() << "definition of kind " << kind);
        expectRejected(defs.of(kind));
    }
}

// FreeJoint is constructed straight from a base class definition. buildJoint would refuse this
// one, since it names the distance type without being a distance definition.
TEST(Joint, ConstructionCopiesTheDefinitionAndMakesTwoEmptyEdges) {
    Scene scene;
    int tag = 0;
    ktJointDef def;
    def.type = ktJointType::distance;
    // Only the address matters: it gives the test a pointer it can recognise in the finished
    // joint.
    def.userData = &tag;
    def.body1 = scene.body({0.0f, 0.0f});
    def.body2 = scene.body({1.0f, 0.0f});
    def.collideConnected = true;
    auto joint = std::make_unique<FreeJoint>(def);

    EXPECT_EQ(joint->getJointType(), ktJointType::distance);
    EXPECT_EQ(joint->userData, &tag);
    EXPECT_EQ(joint->getBody1(), def.body1);
    EXPECT_EQ(joint->getBody2(), def.body2);
    EXPECT_TRUE(joint->getCollideConnected());
    EXPECT_FALSE(joint->getIslandFlag());
    EXPECT_EQ(joint->prev, nullptr);
    EXPECT_EQ(joint->next, nullptr);

    ASSERT_NE(joint->getEdge1(), nullptr);
    ASSERT_NE(joint->getEdge2(), nullptr);
    // The joint is linked into two bodies' lists at once, so it needs two separate edges, each
    // with its own prev and next.
    EXPECT_NE(joint->getEdge1(), joint->getEdge2());
    for (const ktJointEdge* e : {joint->getEdge1(), joint->getEdge2()}) {
        EXPECT_EQ(e->joint, nullptr);
        EXPECT_EQ(e->other, nullptr);
        EXPECT_EQ(e->prev, nullptr);
        EXPECT_EQ(e->next, nullptr);
    }
    // Working copies stay unset for kinds that read the bodies directly.
    EXPECT_TRUE(std::isnan(joint->invMass1));
    // NaN compares unequal even to itself, so an equality check could not confirm the unset value.
    EXPECT_TRUE(std::isnan(joint->invInertia2));
    EXPECT_EQ(joint->localCenter1, ktVec2());

    EXPECT_EQ(def.body1->jointList, nullptr) << "a new joint is unlinked";
}

// The world builds the joint before it links anything, so a rejected definition leaves it as it was.
TEST(Joint, WorldIsUnchangedWhenTheDefinitionIsRejected) {
    // Covers both reasons for rejection: none is no buildable type, while line is a valid type
    // that does not fit a distance definition.
    for (ktJointType type : {ktJointType::none, ktJointType::line}) {
        Scene scene;
        ktDistanceJointDef def;
        def.type = type;
        def.body1 = scene.body({0.0f, 0.0f});
        def.body2 = scene.body({1.0f, 0.0f});
        def.length = 1.0f;
        EXPECT_THROW(scene.world.createJoint(def), std::runtime_error);
        EXPECT_EQ(scene.world.jointCount, 0);
        EXPECT_EQ(scene.world.jointList, nullptr);
        EXPECT_EQ(def.body1->jointList, nullptr);
        EXPECT_EQ(def.body2->jointList, nullptr);
    }
}

}  // namespace
