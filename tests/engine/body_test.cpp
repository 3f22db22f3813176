/*
 * Tests bodies in a small world: how a definition becomes flags and mass, how forces, poses and
 * sweeps act, when a body freezes, and how shapes, contacts and joints stay consistent as it
 * changes. Tests build a fresh scene, add bodies and shapes through the shared helpers, and then
 * read the body's fields directly. A body made by these helpers counts as static until a mass is
 * set, which is why setMassFromShapes() follows the shapes in most of the tests. Contact reports
 * are gathered by a recording listener, and one derived from it tries to change the world in the
 * middle of a step.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>

#include "kinetra/dynamics/contact/ktContact.h"
#include "tests/engine/test_scene.h"

using testscene::addBox;
using testscene::addCircle;
using testscene::Scene;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// One row of the flag test: an edit applied to a default definition, and the complete flag word
// the body must then have.
struct FlagCase {
    const char* name;
    void (*edit)(ktBodyDef&);
    uint32_t flags;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class BodyFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(BodyFlags, FollowTheDefinition) {
    Scene scene;
    ktBodyDef def({1.0f, 2.0f}, 0.5f);
    GetParam().edit(def);
    ktBody* body = scene.world.createBody(def);
    // The whole word is compared, so a stray bit fails too. The rows show how it is made up: 0x10
    // for sleep allowed, 0x20 for bullet, 0x40 for fixed rotation and 0x08 for asleep, so the
    // defaults give 0x10 + 0x20 + 0x40 = 0x70.
    EXPECT_EQ(body->flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, BodyFlags,
    ::testing::Values(
        // allowFreeze is the union of the bullet and fixed-rotation bits.
        FlagCase{"defaults", [](ktBodyDef&) {}, 0x70},
        FlagCase{"noFreeze", [](ktBodyDef& d) { d.allowFreeze = false; }, 0x10},
        FlagCase{"bullet", [](ktBodyDef& d) { d.allowFreeze = false; d.isBullet = true; }, 0x30},
        FlagCase{"fixedRotation", [](ktBodyDef& d) { d.allowFreeze = false; d.fixedRotation = true; }, 0x50},
        FlagCase{"asleepNoSleep",
                 [](ktBodyDef& d) {
                     // Clearing allowFreeze takes away 0x60 and clearing allowSleep takes away
                     // 0x10, which leaves the asleep bit on its own.
                     d.allowFreeze = false;
                     d.allowSleep = false;
                     d.isSleeping = true;
                 },
                 0x08}),
    [](const auto& info) { return std::string(info.param.name); });

// The local centre (1, 0) turned by 90 degrees becomes (0, 1), and added to the position (1, 2) it
// puts the world centre at (1, 3).
TEST(Body, ConstructionPlacesCentreOfMassAndTakesMassFromDefinition) {
    Scene scene;
    ktBodyDef def({1.0f, 2.0f}, pi / 2.0f);
    def.allowFreeze = false;
    def.massData.mass = 2.0f;
    def.massData.inertia = 4.0f;
    def.massData.center = {1.0f, 0.0f};
    ktBody* body = scene.world.createBody(def);

    EXPECT_NEAR(body->sweep.center.x, 1.0f, 1e-6f);
    EXPECT_NEAR(body->sweep.center.y, 3.0f, 1e-6f);
    EXPECT_EQ(body->sweep.startCenter, body->sweep.center);
    EXPECT_EQ(body->sweep.startTime, 1.0f);
    EXPECT_FLOAT_EQ(body->inverseMass, 0.5f);
    EXPECT_FLOAT_EQ(body->inverseInertia, 0.25f);
    EXPECT_FALSE(body->isStatic);

    def.allowFreeze = true;  // fixed rotation: the definition's inertia is ignored
    ktBody* locked = scene.world.createBody(def);
    EXPECT_EQ(locked->inertia, 0.0f);
    EXPECT_EQ(locked->inverseInertia, 0.0f);
    // A body that cannot turn is still dynamic, because its mass of 2 is not zero.
    EXPECT_FALSE(locked->isStatic);
}

// A default definition fixes rotation through the 0x60 bits; clearing allowFreeze lets the body turn.
TEST(Body, DefaultDefinitionDoesNotRotate) {
    for (bool allowFreeze : {true, false}) {
        SCOPED_TRACE(allowFreeze);
        Scene scene;
        ktBody* body = scene.body({0.0f, 0.0f}, 0.0f, allowFreeze);
        addBox(body, 1.0f, 1.0f);
        body->setMassFromShapes();
        // The helper takes half extents, so this is a 2 x 2 box of density 1.
        EXPECT_FLOAT_EQ(body->mass, 4.0f);

        const float torque = 2.0f;
        const float dt = 1.0f / 60.0f;
        body->applyTorque(torque);
        scene.world.step(dt, 10, 10);
        if (allowFreeze) {
            EXPECT_EQ(body->inertia, 0.0f);
            EXPECT_EQ(body->angularVelocity, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(body->inertia, 8.0f / 3.0f);
            // The inertia is 4 * (4 + 4) / 12 = 8/3. A torque of 2 gives an acceleration of 0.75,
            // and one step from rest adds 0.75 / 60 = 0.0125.
            EXPECT_NEAR(body->angularVelocity, torque / (8.0f / 3.0f) * dt, 1e-6f);
        }
    }
}

TEST(Body, MassFromTwoShapesSumsAboutTheCentreOfMass) {
    Scene scene;
    ktBody* body = scene.body({5.0f, 0.0f});
    const float r = 0.5f;
    // The density is chosen to give each circle a mass of exactly 1.
    const float unitDensity = 1.0f / (pi * r * r);
    ktShape* left = addCircle(body, r, unitDensity, {-1.0f, 0.0f});
    ktShape* right = addCircle(body, r, unitDensity, {1.0f, 0.0f});
    body->setMassFromShapes();

    ktMassData ml;
    ktMassData mr;
    left->computeMass(ml);
    right->computeMass(mr);
    EXPECT_FLOAT_EQ(body->mass, 2.0f);
    EXPECT_NEAR(body->sweep.localCenter.x, 0.0f, 1e-6f);
    EXPECT_NEAR(body->sweep.localCenter.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(body->inertia, ml.inertia + mr.inertia);
    // A disc of mass 1 and radius 0.5 has 0.125 about its own centre, and its distance of 1 from
    // the common centre adds 1, so the two come to 2.25.
    EXPECT_NEAR(body->inertia, 2.0f * (0.5f * r * r + 1.0f), 1e-5f);
}

TEST(Body, ShapesWithoutDensityLeaveTheBodyStatic) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    addCircle(body, 1.0f, 0.0f);
    addBox(body, 1.0f, 2.0f, 0.0f);
    // The summed mass is zero here, and the inverses must come out as 0 and not as the result of a
    // division by zero.
    body->setMassFromShapes();
    EXPECT_TRUE(body->isStatic);
    EXPECT_EQ(body->mass, 0.0f);
    EXPECT_EQ(body->inverseMass, 0.0f);
    EXPECT_EQ(body->inertia, 0.0f);
    EXPECT_EQ(body->inverseInertia, 0.0f);
}

// Parallel axis: a 2x2 box of density 1 offset to (3, 0) has 8/3 about its own centre.
TEST(Body, MassOfOffsetBoxIsTakenAboutItsCentroid) {
    Scene scene;
    ktBody* body = scene.body({1.0f, 1.0f}, pi / 2.0f);
    addBox(body, 1.0f, 1.0f, 1.0f, {3.0f, 0.0f});
    body->setMassFromShapes();

    EXPECT_FLOAT_EQ(body->mass, 4.0f);
    // Taken about the body's origin the inertia would be 8/3 + 4 * 9, about 38.7, so a missing
    // shift to the centroid would be plain to see.
    EXPECT_NEAR(body->inertia, 8.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(body->sweep.localCenter.x, 3.0f, 1e-5f);
    EXPECT_NEAR(body->sweep.center.x, 1.0f, 1e-5f);
    // The centroid (3, 0) turned by 90 degrees is (0, 3), and from the position (1, 1) that leads
    // to (1, 4).
    EXPECT_NEAR(body->sweep.center.y, 4.0f, 1e-5f);
    EXPECT_EQ(body->sweep.startCenter, body->sweep.center);
}

TEST(Body, SetMassStoresGivenPropertiesUnlessRotationIsFixed) {
    Scene scene;
    ktBody* turning = scene.body({0.0f, 0.0f});
    // The last argument is allowFreeze, which brings the fixed-rotation bit with it.
    ktBody* fixed = scene.body({0.0f, 0.0f}, 0.0f, true);
    ktMassData md;
    md.mass = 3.0f;
    md.inertia = 6.0f;
    md.center = {0.0f, 2.0f};
    turning->setMass(md);
    fixed->setMass(md);

    EXPECT_FLOAT_EQ(turning->inverseMass, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(turning->inverseInertia, 1.0f / 6.0f);
    EXPECT_EQ(turning->sweep.center, ktVec2(0.0f, 2.0f));
    // Fixed rotation discards the inertia that was passed in but keeps the mass.
    EXPECT_EQ(fixed->inertia, 0.0f);
    EXPECT_FLOAT_EQ(fixed->inverseMass, 1.0f / 3.0f);

    // A default ktMassData has no mass, so setting it turns a moving body static.
    turning->setMass(ktMassData());
    EXPECT_TRUE(turning->isStatic);
    EXPECT_EQ(turning->inverseMass, 0.0f);
}

// The proxies of a body are refiltered exactly when it turns static or dynamic.
TEST(Body, ChangingBetweenStaticAndDynamicRefiltersPairs) {
    Scene scene;
    ktBody* ground = scene.body({0.0f, 0.0f});
    addBox(ground, 5.0f, 0.5f);
    ktBody* body = scene.body({0.0f, 0.5f});
    addCircle(body, 1.0f);
    // The circle already overlaps the ground box, so the missing contact comes from the filter and
    // not from the distance.
    EXPECT_EQ(scene.world.contactCount, 0) << "two bodies without mass are both static";

    body->setMassFromShapes();
    EXPECT_FALSE(body->isStatic);
    ASSERT_EQ(scene.world.contactCount, 1);

    testscene::RecordingListener listener;
    scene.world.setContactListener(&listener);
    // The step gives the contact its manifold. Without one, the later checks could not tell a
    // contact left alone from one that was made anew.
    scene.world.step(1.0f / 60.0f, 1, 1);
    ktContact* contact = scene.world.contactList;
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->manifoldCount, 1);

    body->setMassFromShapes();  // stays dynamic: the touching contact survives untouched
    // Comparing the pointer, the manifold and the empty removal list together rules out a contact
    // that was dropped and then created again.
    EXPECT_EQ(scene.world.contactList, contact);
    EXPECT_EQ(contact->manifoldCount, 1);
    EXPECT_TRUE(listener.removed.empty());

    body->setMass(ktMassData());  // static again: the pair is dropped
    EXPECT_EQ(scene.world.contactCount, 0);
    // The pair had one touching manifold, so its end is reported once.
    EXPECT_EQ(listener.removed.size(), 1u);
}

TEST(Body, ApplyOperationsWakeAndAct) {
    Scene scene;
    ktBody* body = scene.body({2.0f, 3.0f});
    addBox(body, 1.0f, 1.0f);
    body->setMassFromShapes();
    const ktVec2 c = body->worldCenter();
    const float invI = body->inverseInertia;

    // The body is put to sleep before each kind of push, so that the waking can be put down to
    // that call.
    body->sleep();
    body->applyForce({1.0f, 0.0f}, c);
    EXPECT_FALSE(body->isSleeping());
    EXPECT_EQ(body->torque, 0.0f) << "a force at the centre of mass has no lever";
    body->applyForce({1.0f, 0.0f}, c + ktVec2(0.0f, 1.0f));
    // The lever (0, 1) crossed with the force (1, 0) gives 0 * 0 - 1 * 1 = -1.
    EXPECT_FLOAT_EQ(body->torque, -1.0f);
    // Both forces have accumulated, since no step has consumed them.
    EXPECT_EQ(body->force, ktVec2(2.0f, 0.0f));

    body->sleep();
    EXPECT_EQ(body->force, ktVec2()) << "sleep clears the accumulators";
    body->applyTorque(0.5f);
    EXPECT_FALSE(body->isSleeping());
    EXPECT_EQ(body->torque, 0.5f);

    body->sleep();
    body->applyImpulse({0.0f, 2.0f}, c + ktVec2(1.0f, 0.0f));
    EXPECT_FALSE(body->isSleeping());
    EXPECT_FLOAT_EQ(body->linearVelocity.y, 2.0f / 4.0f);
    // The lever (1, 0) crossed with the impulse (0, 2) gives 2. Impulses change the velocities at
    // once, with no step needed.
    EXPECT_FLOAT_EQ(body->angularVelocity, invI * 2.0f);
    EXPECT_EQ(body->sleepTime, 0.0f);
}

TEST(Body, PoseSettersKeepTheOriginConsistentWithTheCentre) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    // The box is offset so that origin and centre of mass lie 1 apart; if they coincided, mixing
    // them up would go unnoticed.
    addBox(body, 1.0f, 1.0f, 1.0f, {1.0f, 0.0f});
    body->setMassFromShapes();

    body->setCenterPosition({4.0f, 4.0f});
    body->setAngle(pi / 2.0f);
    // The centre stays put while the body turns about it.
    EXPECT_NEAR(body->position().x, 4.0f, 1e-5f);
    // At 90 degrees the centre lies at (0, 1) from the origin, so a centre at (4, 4) puts the
    // origin at (4, 3).
    EXPECT_NEAR(body->position().y, 3.0f, 1e-5f);
    EXPECT_EQ(body->worldCenter(), ktVec2(4.0f, 4.0f));
    EXPECT_EQ(body->angle(), pi / 2.0f);

    ASSERT_TRUE(body->setTransform({-2.0f, 1.0f}, 0.0f));
    // setTransform() places the origin, unlike setCenterPosition(): an origin at x = -2 with no
    // rotation has its centre at x = -1.
    EXPECT_NEAR(body->worldCenter().x, -1.0f, 1e-6f);
    // A teleport moves the start of the sweep along with its end, so the jump does not count as
    // motion.
    EXPECT_EQ(body->sweep.startCenter, body->sweep.center);
    EXPECT_EQ(body->sweep.startAngle, 0.0f);
}

TEST(Body, AdvanceToMovesAlongTheSweep) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    addCircle(body, 0.5f, 1.0f, {1.0f, 0.0f});
    body->setMassFromShapes();
    // The sweep is written by hand: over the time from 0 to 1 the centre goes from (1, 0) to (5,
    // 2) while the body turns by 1 radian.
    body->sweep.startTime = 0.0f;
    body->sweep.startCenter = {1.0f, 0.0f};
    body->sweep.startAngle = 0.0f;
    body->sweep.center = {5.0f, 2.0f};
    body->sweep.angle = 1.0f;

    body->advanceTo(0.25f);
    // A quarter of the way along, x is 1 + 0.25 * 4 = 2, y is 0.25 * 2 = 0.5 and the angle is
    // 0.25.
    EXPECT_FLOAT_EQ(body->worldCenter().x, 2.0f);
    EXPECT_FLOAT_EQ(body->worldCenter().y, 0.5f);
    EXPECT_FLOAT_EQ(body->angle(), 0.25f);
    EXPECT_EQ(body->sweep.startTime, 0.25f);
    ktVec2 back = body->worldPoint(body->localCenter());
    // Mapping the local centre back to the world shows that the transform was rebuilt to match the
    // advanced sweep.
    EXPECT_NEAR(back.x, 2.0f, 1e-6f);
    EXPECT_NEAR(back.y, 0.5f, 1e-6f);
}

TEST(Body, TeleportOutOfTheWorldFreezes) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    ktShape* shape = addCircle(body, 1.0f);
    body->setMassFromShapes();
    body->linearVelocity = {3.0f, 0.0f};
    ASSERT_NE(shape->proxyId, nullProxy);

    // allowFreeze is off: a teleport freezes regardless.
    EXPECT_FALSE(body->setTransform({500.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(body->isFrozen());
    EXPECT_EQ(body->linearVelocity, ktVec2());
    EXPECT_EQ(shape->proxyId, nullProxy);
    // Once frozen, the body refuses even a move back to the middle of the world and stays where
    // the first teleport left it.
    EXPECT_FALSE(body->setTransform({0.0f, 0.0f}, 0.0f));
    EXPECT_EQ(body->position(), ktVec2(500.0f, 0.0f));
    EXPECT_EQ(scene.world.proxyCount(), 0);
}

// One row of the freeze test: the two marks in the definition, a change made to the finished body
// before it leaves, and whether it should then freeze.
struct LeaveCase {
    const char* name;
    bool allowFreeze;
    bool bullet;
    void (*after)(ktBody*);
    bool freezes;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeavingTheWorld : public ::testing::TestWithParam<LeaveCase> {};

// Any of the 0x60 bits lets the body freeze when its shapes leave the world.
TEST_P(LeavingTheWorld, FreezesWhenAnyFreezeBitIsSet) {
    const LeaveCase& c = GetParam();
    Scene scene;
    ktBodyDef def({0.0f, 0.0f}, 0.0f);
    def.allowFreeze = c.allowFreeze;
    def.isBullet = c.bullet;
    ktBody* body = scene.world.createBody(def);
    ktShape* shape = addCircle(body, 1.0f);
    body->setMassFromShapes();
    c.after(body);

    // Both ends of the sweep are moved, so that no part of the motion remains inside the world.
    body->sweep.startCenter = body->sweep.center = {300.0f, 0.0f};
    // Writing to the sweep bypasses the pose setters, so the transform has to be brought up to
    // date by hand.
    body->updateTransform();
    body->linearVelocity = {1.0f, 1.0f};
    // The answer is false in every row, frozen or not. The marks decide what follows: a frozen
    // body loses its proxies and its velocity, and one without marks keeps both.
    EXPECT_FALSE(body->updateShapeProxies());
    EXPECT_EQ(body->isFrozen(), c.freezes);
    EXPECT_EQ(shape->proxyId == nullProxy, c.freezes);
    EXPECT_EQ(body->linearVelocity == ktVec2(), c.freezes);
}

// The first row starts with 0x60. Clearing the bullet mark leaves 0x40, a bullet alone has 0x20,
// and clearing allowFreeze takes both bits away.
INSTANTIATE_TEST_SUITE_P(
    Marks, LeavingTheWorld,
    ::testing::Values(LeaveCase{"allowFreeze", true, false, [](ktBody*) {}, true},
                      // Clearing the bullet mark keeps the fixed-rotation bit, which still freezes.
                      LeaveCase{"allowFreezeBulletCleared", true, false, [](ktBody* b) { b->setBullet(false); }, true},
                      LeaveCase{"bulletOnly", false, true, [](ktBody*) {}, true},
                      LeaveCase{"noMarks", false, false, [](ktBody*) {}, false},
                      LeaveCase{"freezeCleared", true, false, [](ktBody* b) { b->setAllowFreeze(false); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Body, ShapeProxiesFollowTheSweepInsideTheWorld) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    addCircle(body, 1.0f);
    body->setMassFromShapes();
    body->sweep.center = {50.0f, 0.0f};
    body->updateTransform();
    EXPECT_TRUE(body->updateShapeProxies());
    EXPECT_FALSE(body->isFrozen());

    // The moved proxy now overlaps a new neighbour there once the broad phase commits.
    ktBody* other = scene.body({52.0f, 0.0f});
    // This circle reaches down to x = 50.5 and the moved one up to 51. A proxy left behind at the
    // origin would give no contact.
    addCircle(other, 1.5f);
    other->setMassFromShapes();
    EXPECT_EQ(scene.world.contactCount, 1);
}

TEST(Body, FlagSetters) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f}, 0.0f, true);
    // The frozen bit is set by hand so that clearing allowFreeze can be seen to thaw the body.
    body->flags |= ktBody::frozenFlag;

    body->setBullet(false);
    EXPECT_EQ(body->flags & 0x60u, 0x40u);
    body->setBullet(true);
    EXPECT_TRUE(body->isBullet());

    body->setAllowFreeze(false);
    EXPECT_EQ(body->flags & 0x60u, 0u);
    EXPECT_FALSE(body->isFrozen());

    body->sleep();
    // Allowing sleep leaves a sleeping body asleep, while forbidding it further down has to wake
    // the body.
    body->setAllowSleep(true);
    EXPECT_TRUE(body->isSleeping());
    body->setAllowSleep(false);
    EXPECT_FALSE(body->isSleeping());
    EXPECT_EQ(body->flags & ktBody::allowSleepFlag, 0u);
}

TEST(Body, DestroyShapeKeepsListAndCountInStep) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    ktShape* first = addCircle(body, 1.0f, 1.0f, {-2.0f, 0.0f});
    ktShape* middle = addCircle(body, 1.0f, 1.0f, {0.0f, 0.0f});
    ktShape* head = addCircle(body, 1.0f, 1.0f, {2.0f, 0.0f});
    // New shapes go to the front of the list, so the last one made is its head and the first one
    // its tail.
    ASSERT_EQ(body->shapeList, head);

    body->destroyShape(head);
    EXPECT_EQ(body->shapeList, middle);
    EXPECT_EQ(body->shapeCount, testscene::listLength(body->shapeList));
    body->destroyShape(first);  // the tail
    EXPECT_EQ(body->shapeCount, 1);
    EXPECT_EQ(body->shapeList, middle);
    // Removing the tail must cut the link from its predecessor, which is now the only shape left.
    EXPECT_EQ(middle->next, nullptr);
    EXPECT_EQ(scene.world.proxyCount(), 1);
}

TEST(Body, DestroyShapeDropsItsContacts) {
    Scene scene;
    ktBody* a = scene.body({0.0f, 0.0f});
    ktShape* sa = addCircle(a, 1.0f);
    a->setMassFromShapes();
    ktBody* b = scene.body({1.0f, 0.0f});
    addCircle(b, 1.0f);
    b->setMassFromShapes();
    ASSERT_EQ(scene.world.contactCount, 1);

    a->destroyShape(sa);
    EXPECT_EQ(scene.world.contactCount, 0);
    // A contact is linked into the lists of both bodies, so b must lose its entry as well although
    // its own shape was not touched.
    EXPECT_EQ(a->contactList, nullptr);
    EXPECT_EQ(b->contactList, nullptr);
}

TEST(Body, ShapeKindsTheFactoryDoesNotBuildAreRefused) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    for (ktShapeType kind : {ktShapeType::unspecified, ktShapeType::fluidParticle}) {
        ktShapeDef def;
        def.type = kind;
        // The exception is caught by hand because its message is checked as well as its type.
        try {
            body->createShape(def);
            ADD_FAILURE() << "accepted kind " << static_cast<int>(kind);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown shape type!");
        }
        // A refusal must come before the shape is linked in, so that the body stays as it was.
        EXPECT_EQ(body->shapeCount, 0);
        EXPECT_EQ(body->shapeList, nullptr);
    }
}

// While stepping, the world refuses structural changes made from a listener.
struct MutatingListener : testscene::RecordingListener {
    // Runs inside world.step(), while the world is locked. It tries one change after another and
    // notes the state before and after, and the test compares the two once the step has returned.
    void add(const ktContactPoint& p) override {
        RecordingListener::add(p);
        ktBody* body = p.shape1->body;
        ktCircleDef def(1.0f, 0.25f);
        refusedCreate = body->createShape(def) == nullptr;
        countBefore = body->shapeCount;
        body->destroyShape(body->shapeList);
        countAfter = body->shapeCount;
        massBefore = body->mass;
        body->setMassFromShapes();
        // Had this been accepted, the mass would have dropped to zero and massAfter would differ
        // from massBefore.
        body->setMass(ktMassData());
        massAfter = body->mass;
        teleported = body->setTransform({500.0f, 0.0f}, 0.0f);
        position = body->position();
    }

    bool refusedCreate = false;
    // The before and after values start out different, so the comparisons fail if add() was not
    // called.
    int countBefore = -1;
    int countAfter = -2;
    float massBefore = -1.0f;
    float massAfter = -2.0f;
    bool teleported = false;
    ktVec2 position{-1.0f, -1.0f};
};

TEST(Body, LockedWorldRefusesShapeAndMassChanges) {
    Scene scene;
    ktBody* a = scene.body({0.0f, 0.0f});
    addCircle(a, 1.0f);
    a->setMassFromShapes();
    // The centres are 1.5 apart and the radii add up to 2, so the circles overlap and the first
    // step reports a contact.
    ktBody* b = scene.body({1.5f, 0.0f});
    addCircle(b, 1.0f);
    b->setMassFromShapes();

    MutatingListener listener;
    scene.world.setContactListener(&listener);
    scene.world.step(1.0f / 60.0f, 1, 1);
    ASSERT_FALSE(listener.added.empty());
    EXPECT_TRUE(listener.refusedCreate);
    EXPECT_EQ(listener.countAfter, listener.countBefore);
    EXPECT_EQ(listener.massAfter, listener.massBefore);
    EXPECT_TRUE(listener.teleported) << "a refused teleport still answers true";
    EXPECT_NE(listener.position, ktVec2(500.0f, 0.0f));
    EXPECT_EQ(a->shapeCount, 1);
}

TEST(Body, FirstJointEdgeToTheOtherBodyDecidesCollision) {
    Scene scene;
    ktBody* a = scene.body({0.0f, 0.0f});
    ktBody* b = scene.body({1.0f, 0.0f});
    ktBody* c = scene.body({2.0f, 0.0f});
    EXPECT_FALSE(a->jointPreventsCollision(b));

    // The last argument says whether the joined bodies may still collide, so this first joint
    // prevents nothing.
    testscene::attachJoint(scene.world, a, b, true);
    EXPECT_FALSE(a->jointPreventsCollision(b));
    testscene::attachJoint(scene.world, b, a, false);  // newer, so first in both lists
    EXPECT_TRUE(a->jointPreventsCollision(b));
    EXPECT_TRUE(b->jointPreventsCollision(a));
    // The search looks at the joint's other body, so c is unaffected by the joints between a and
    // b.
    EXPECT_FALSE(a->jointPreventsCollision(c));
}

}  // namespace
