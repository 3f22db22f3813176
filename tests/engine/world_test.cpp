/*
 * Exercises the world through its public calls: linking and unlinking of bodies, joints, contacts
 * and force generators, stepping with warm starting, islands and sleep, listeners that act in the
 * middle of a step, and box and ray queries. Each test builds its own scene from small balls and
 * boxes, usually steps it, then reads the lists, counts and body state back. Bodies and joints go
 * to the head of their lists, and several tests rely on that newest-first order, for instance to
 * decide which island is solved first. Scenes made without a gravity argument have none, so bodies
 * there move only through what the test sets up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"
#include "tests/engine/world_rig.h"

using jointrig::rodBetween;
using testscene::addBox;
using testscene::addCircle;
using testscene::contactBetween;
using testscene::Scene;
using worldrig::addBall;
using testscene::listLength;
using worldrig::countsMatchLists;

namespace {

// Sixty of these steps simulate one second, which is what the settling and sleeping tests count
// in.
constexpr float dt = 1.0f / 60.0f;

// Ground slab whose top face is y = 0.
ktBody* addGround(Scene& scene, float halfWidth = 20.0f) {
    ktBody* ground = scene.body({0.0f, -0.5f});
    // Density zero leaves the slab without mass, so setMassFromShapes keeps it static.
    addBox(ground, halfWidth, 0.5f, 0.0f);
    ground->setMassFromShapes();
    return ground;
}

// The mass is computed after the box is attached, because it comes from the shapes the body has at
// that moment. With the default half size, a centre at y = 0.5 rests exactly on the ground.
ktBody* addBoxBody(Scene& scene, ktVec2 position, float halfSize = 0.5f) {
    ktBody* body = scene.body(position);
    addBox(body, halfSize, halfSize);
    body->setMassFromShapes();
    return body;
}

TEST(World, StartsWithAStaticGroundBodyOnly) {
    Scene scene;
    const ktWorld& world = scene.world;
    ASSERT_NE(world.groundBody, nullptr);
    EXPECT_EQ(world.bodyList, world.groundBody);
    EXPECT_EQ(world.bodyCount, 1);
    EXPECT_TRUE(world.groundBody->isStatic);
    EXPECT_EQ(world.groundBody->shapeCount, 0);
    EXPECT_EQ(world.groundBody->position(), ktVec2());
    EXPECT_EQ(world.proxyCount(), 0);
    EXPECT_EQ(world.pairCount(), 0);
    EXPECT_FALSE(world.isLocked());

    // Static bodies seed no island, so nothing can put a lone one to sleep.
    scene.world.step(dt, 3, 1);
    EXPECT_FALSE(world.groundBody->isSleeping());
}

// The two joints name the bodies in opposite order on purpose: edge1 belongs to the first body
// given and edge2 to the second. So b's list runs from the new joint's edge1 to the older joint's
// edge2, and a check that mixed up the two edges would fail.
TEST(World, CreateJointLinksItNewestFirstIntoTheWorldAndBothBodies) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {5.0f, 0.0f});
    ktJoint* older = scene.world.createJoint(rodBetween(a, b, true));
    ktJoint* joint = scene.world.createJoint(rodBetween(b, a, true));
    EXPECT_EQ(scene.world.jointList, joint);
    EXPECT_EQ(joint->next, older);
    EXPECT_EQ(older->prev, joint);
    EXPECT_EQ(scene.world.jointCount, 2);
    EXPECT_EQ(b->jointList, joint->edge1);
    EXPECT_EQ(a->jointList, joint->edge2);
    EXPECT_EQ(joint->edge1->other, a);
    EXPECT_EQ(joint->edge2->other, b);
    EXPECT_EQ(joint->edge1->joint, joint);
    EXPECT_EQ(joint->edge1->next, older->edge2);
    EXPECT_EQ(older->edge2->prev, joint->edge1);
}

// Balls of radius 0.5 stand 0.8 apart, so a touches b and b touches c, while a and c are 1.6 apart
// and share no contact. Removing b must therefore take both contacts with it and leave three
// bodies, counting the ground, and two proxies.
TEST(World, CreatedBodiesGoToTheHeadAndDestroyedOnesLeaveCountsConsistent) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {0.8f, 0.0f});
    ktBody* c = addBall(scene, {1.6f, 0.0f});
    EXPECT_EQ(scene.world.bodyList, c);
    EXPECT_EQ(c->next, b);
    scene.world.step(dt, 3, 1);
    ASSERT_EQ(scene.world.contactCount, 2);
    ASSERT_TRUE(countsMatchLists(scene.world));

    scene.world.destroyBody(b);
    EXPECT_EQ(scene.world.bodyCount, 3);
    EXPECT_EQ(scene.world.contactCount, 0);
    EXPECT_EQ(a->contactList, nullptr);
    EXPECT_EQ(c->contactList, nullptr);
    EXPECT_EQ(scene.world.proxyCount(), 2);
    EXPECT_TRUE(countsMatchLists(scene.world));
    scene.world.validate();
    // One more step after the removal would run into any contact, pair or proxy still pointing at
    // the destroyed body.
    scene.world.step(dt, 3, 1);
}

// Joints and shapes are logged into one sequence so that their order relative to each other can be
// checked; the joint pointers are kept apart for identity and are compared, not followed, after
// the destruction.
struct GoodbyeLog : ktDestructionListener {
    void sayGoodbye(ktJoint* joint) override {
        said.push_back("joint");
        joints.push_back(joint);
    }
    void sayGoodbye(ktShape*) override { said.push_back("shape"); }
    std::vector<std::string> said;
    std::vector<ktJoint*> joints;
};

TEST(World, DestroyBodySaysGoodbyeToJointsBeforeShapes) {
    Scene scene;
    GoodbyeLog log;
    scene.world.setDestructionListener(&log);
    ktBody* body = scene.body({0.0f, 0.0f});
    for (int i = 0; i < 3; ++i) {
        addCircle(body, 0.5f, 1.0f, {static_cast<float>(i), 0.0f});
    }
    ktBody* left = addBall(scene, {-5.0f, 0.0f});
    ktBody* right = addBall(scene, {5.0f, 0.0f});
    // The doomed body is the first body of one joint and the second of the other, so both edge
    // positions are covered. The third joint does not involve it and must survive, leaving left
    // and right with one joint edge each.
    ktJoint* first = scene.world.createJoint(rodBetween(body, left, true));
    ktJoint* second = scene.world.createJoint(rodBetween(right, body, true));
    ktJoint* unrelated = scene.world.createJoint(rodBetween(left, right, true));

    scene.world.destroyBody(body);
    EXPECT_EQ(log.said, (std::vector<std::string>{"joint", "joint", "shape", "shape", "shape"}));
    EXPECT_EQ(log.joints, (std::vector<ktJoint*>{second, first}));  // newest edge first
    EXPECT_EQ(scene.world.jointList, unrelated);
    EXPECT_EQ(listLength(left->jointList), 1);
    EXPECT_EQ(listLength(right->jointList), 1);
    EXPECT_TRUE(countsMatchLists(scene.world));
}

TEST(World, DestroyBodyUnregistersItsForceGenerator) {
    Scene scene;
    ktBody* body = addBall(scene, {3.0f, 0.0f});
    ktBody* other = addBall(scene, {6.0f, 0.0f});
    ktAttractor pull(body, {0.0f, 0.0f}, 1.0f, 0.1f, 10.0f);
    ktAttractor otherPull(other, {0.0f, 0.0f}, 1.0f, 0.1f, 10.0f);
    EXPECT_TRUE(scene.world.addForceGenerator(&pull));
    EXPECT_TRUE(scene.world.addForceGenerator(&otherPull));
    scene.world.destroyBody(body);
    // Only the generator acting on the destroyed body goes; the other one stays registered. Both
    // generators live on the test's stack, so the world refers to them without owning them.
    EXPECT_EQ(scene.world.forceGenerators(), std::vector<ktForceGenerator*>{&otherPull});
}

TEST(World, DestroyJointWakesBothBodiesAndUnlinksItsEdges) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {5.0f, 0.0f});
    ktJoint* older = scene.world.createJoint(rodBetween(a, b, true));
    ktJoint* joint = scene.world.createJoint(rodBetween(a, b, true));
    // The bodies are put to sleep after the joints exist, so that being awake at the end can only
    // come from destroyJoint.
    a->sleep();
    b->sleep();

    scene.world.destroyJoint(joint);
    EXPECT_FALSE(a->isSleeping());
    EXPECT_FALSE(b->isSleeping());
    EXPECT_EQ(scene.world.jointList, older);
    // The older joint becomes the head of the world list and its edges the heads of both body
    // lists, so their prev pointers must be cleared as well as the heads moved.
    EXPECT_EQ(older->prev, nullptr);
    EXPECT_EQ(a->jointList, older->edge1);
    EXPECT_EQ(b->jointList, older->edge2);
    EXPECT_EQ(older->edge1->prev, nullptr);
    EXPECT_EQ(scene.world.jointCount, 1);
}

// The last argument of rodBetween says whether the joined bodies may collide. With false, the
// overlapping balls have no contact while the joint exists; the contact is expected straight after
// destroyJoint, without a step in between.
TEST(World, DestroyingAJointThatForbadeCollisionLetsTheBodiesTouchAgain) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {0.8f, 0.0f});
    ktJoint* joint = scene.world.createJoint(rodBetween(a, b, false));
    ASSERT_EQ(contactBetween(a, b), nullptr);

    scene.world.destroyJoint(joint);
    EXPECT_NE(contactBetween(a, b), nullptr);
}

TEST(World, SetGravityWakesEveryBody) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {5.0f, 0.0f});
    a->sleep();
    b->sleep();
    scene.world.setGravity({0.0f, -3.0f});
    EXPECT_EQ(scene.world.gravity, ktVec2(0.0f, -3.0f));
    EXPECT_FALSE(a->isSleeping());
    EXPECT_FALSE(b->isSleeping());
}

TEST(World, StepOfZeroLengthEvaluatesContactsAndForcesButMovesNothing) {
    Scene scene;
    ktBody* a = addBall(scene, {3.0f, 0.0f});
    ktBody* b = addBall(scene, {3.8f, 0.0f});
    a->linearVelocity = {1.0f, 0.0f};
    // With stiffness 2 and the body 3 to the right of the centre, the spring force is -2 * 3 = -6
    // along x, the value expected after the zero step.
    ktAttractor pull(a, {0.0f, 0.0f}, 2.0f, 0.0f, 1.0f);
    scene.world.addForceGenerator(&pull);
    ktContact* contact = contactBetween(a, b);
    ASSERT_NE(contact, nullptr);
    // The contact exists as soon as the balls' boxes overlap, but its manifold stays empty until a
    // step evaluates it.
    ASSERT_EQ(contact->manifoldCount, 0);
    EXPECT_EQ(scene.world.previousInvDt, 0.0f);  // so the first step carries no impulses

    scene.world.step(0.0f, 3, 1);
    EXPECT_EQ(a->position(), ktVec2(3.0f, 0.0f));
    EXPECT_EQ(a->linearVelocity, ktVec2(1.0f, 0.0f));
    EXPECT_EQ(contact->manifoldCount, 1);
    EXPECT_FLOAT_EQ(a->force.x, -6.0f);  // evaluated and not yet consumed
    // A zero step leaves the inverse step length at 0, since 1 / dt has no value there. The real
    // step that follows stores 60 and clears the force it has used.
    EXPECT_EQ(scene.world.previousInvDt, 0.0f);

    scene.world.step(dt, 3, 1);
    EXPECT_FLOAT_EQ(scene.world.previousInvDt, 60.0f);
    EXPECT_EQ(a->force, ktVec2());
}

struct RatioCase {
    const char* name;
    std::vector<float> steps;  // after the box has settled; the last one runs no velocity iterations
    bool warmStarting;
    // The factor is the last step's dt times the previous inverse dt: half a step after a full one
    // gives (1/120) * 60 = 0.5, and a full step after a zero one gives (1/60) * 0 = 0.
    float impulseFactor;      // stored normal impulse after the last step, relative to the settled one
};

class WarmStartAcrossSteps : public ::testing::TestWithParam<RatioCase> {};

// With no velocity iterations the impulse stored back is exactly the warm-started one: the settled impulse
// scaled by this step's dt over the previous one's.
TEST_P(WarmStartAcrossSteps, ScalesCarriedImpulsesByDtRatio) {
    const RatioCase& c = GetParam();
    Scene scene({0.0f, -10.0f});
    // A box at rest for a second could fall asleep, and its contact would then no longer be
    // solved; keeping it awake makes the stored impulse depend on the step alone.
    scene.world.setAllowSleep(false);
    ktBody* ground = addGround(scene);
    ktBody* box = addBoxBody(scene, {0.0f, 0.5f});
    for (int i = 0; i < 60; ++i) {
        scene.world.step(dt, 10, 3);
    }
    ktContact* contact = contactBetween(box, ground);
    ASSERT_NE(contact, nullptr);
    const float settled = contact->manifold.points[0].normalImpulse;
    ASSERT_GT(settled, 0.0f);

    scene.world.setWarmStarting(c.warmStarting);
    for (size_t k = 0; k < c.steps.size(); ++k) {
        // Steps before the last solve normally with 10 velocity iterations. The last one runs
        // none, because an iteration would correct the impulse towards the settled value and hide
        // the scaling.
        bool last = k + 1 == c.steps.size();
        scene.world.step(c.steps[k], last ? 0 : 10, 0);
    }
    EXPECT_NEAR(contact->manifold.points[0].normalImpulse, settled * c.impulseFactor, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarmStartAcrossSteps,
                         ::testing::Values(RatioCase{"sameDt", {dt}, true, 1.0f},
                                           RatioCase{"halfDt", {dt / 2.0f}, true, 0.5f},
                                           RatioCase{"afterZeroStep", {0.0f, dt}, true, 0.0f},
                                           RatioCase{"warmStartingOff", {dt}, false, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reacts to the first contact point of a step by trying structural changes.
struct MeddlingListener : ktContactListener {
    // The flags default to false, so a call that was never reached reads as not refused and fails
    // the test.
    explicit MeddlingListener(ktWorld& w) : world(w) {}
    void add(const ktContactPoint& point) override {
        if (tried) {
            return;
        }
        // Set before the calls below, so that a report arriving from inside one of them, or for a
        // later contact point, returns at once instead of meddling again.
        tried = true;
        ktBody* body = point.shape1->body;
        bodyRefused = world.createBody(ktBodyDef({9.0f, 9.0f}, 0.0f)) == nullptr;
        shapeRefused = body->createShape(ktCircleDef(1.0f, 0.5f)) == nullptr;
        // step returns nothing to test, so its refusal is read from the body not having moved.
        ktVec2 position = body->position();
        world.step(dt, 3, 1);
        stepRefused = body->position() == position;
        // These calls report no refusal either; the test compares the body and joint counts after
        // the step instead. The joint is there so that destroyJoint has something to try.
        world.destroyBody(body);
        world.destroyBody(point.shape2->body);
        if (world.jointList != nullptr) {
            world.destroyJoint(world.jointList);
        }
    }
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint&) override {}
    void result(const ktContactResult&) override {}

    ktWorld& world;
    bool tried = false;
    bool bodyRefused = false;
    bool shapeRefused = false;
    bool stepRefused = false;
};

TEST(World, ListenersCannotChangeStructureWhileLocked) {
    Scene scene;
    MeddlingListener meddler(scene.world);
    scene.world.setContactListener(&meddler);
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {0.8f, 0.0f});
    scene.world.createJoint(rodBetween(a, b, true));
    const int bodies = scene.world.bodyCount;

    scene.world.step(dt, 3, 1);
    ASSERT_TRUE(meddler.tried);
    EXPECT_TRUE(meddler.bodyRefused);
    EXPECT_TRUE(meddler.shapeRefused);
    EXPECT_TRUE(meddler.stepRefused);
    EXPECT_EQ(scene.world.bodyCount, bodies);
    EXPECT_EQ(scene.world.jointCount, 1);
    EXPECT_EQ(a->shapeCount, 1);
    EXPECT_TRUE(countsMatchLists(scene.world));
    // The lock must be gone and the lists still usable once the outer step has returned, so the
    // world is stepped again.
    scene.world.step(dt, 3, 1);
}

// Creates a joint between two bodies of a later island from inside the first island's report: that
// island was sized for one joint before the second existed.
struct JoiningListener : ktContactListener {
    JoiningListener(ktWorld& w, ktBody* a, ktBody* b) : world(w), body1(a), body2(b) {}
    void add(const ktContactPoint&) override {}
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint&) override {}
    void result(const ktContactResult&) override {
        // The joint is made at the first result reported and not again, so the joint count ends at
        // exactly two.
        if (joint == nullptr) {
            joint = world.createJoint(rodBetween(body1, body2, true));
        }
    }

    ktWorld& world;
    ktBody* body1;
    ktBody* body2;
    ktJoint* joint = nullptr;
};

TEST(World, JointCreatedDuringAStepDoesNotOverflowTheIsland) {
    Scene scene;
    // These two balls are 5 apart and linked by a joint, not by a contact, so they form an island
    // of their own. Being older than the touching pair, they are reached later in the same step,
    // when the listener has already given them a second joint.
    ktBody* c = addBall(scene, {-10.0f, 0.0f});
    ktBody* d = addBall(scene, {-5.0f, 0.0f});
    scene.world.createJoint(rodBetween(c, d, true));
    // Newest first: this touching pair seeds the first island.
    addBall(scene, {5.0f, 0.0f});
    addBall(scene, {5.8f, 0.0f});
    JoiningListener joiner(scene.world, c, d);
    scene.world.setContactListener(&joiner);

    for (int i = 0; i < 3; ++i) {
        scene.world.step(dt, 3, 1);
    }
    ASSERT_NE(joiner.joint, nullptr);
    EXPECT_EQ(scene.world.jointCount, 2);
    EXPECT_TRUE(countsMatchLists(scene.world));
}

// Joins the two touching bodies of the contact it hears about, with a joint that forbids their contact.
struct RodOnContact : ktContactListener {
    // The flag picks the moment of the call: add is heard while contacts are being evaluated,
    // result once an island is reported. Both happen with the contact still in use.
    RodOnContact(ktWorld& w, bool onResult_) : world(w), onResult(onResult_) {}
    void add(const ktContactPoint& p) override {
        if (!onResult) {
            join(p.shape1->body, p.shape2->body);
        }
    }
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint&) override { ++removed; }
    void result(const ktContactResult& r) override {
        if (onResult) {
            join(r.shape1->body, r.shape2->body);
        }
    }
    void join(ktBody* a, ktBody* b) {
        // Later reports find the joint set and do nothing, so one pair of bodies is joined however
        // many contacts are heard.
        if (joint == nullptr) {
            joint = world.createJoint(rodBetween(a, b, false));
        }
    }

    ktWorld& world;
    bool onResult;
    ktJoint* joint = nullptr;
    int removed = 0;
};

// The contact being evaluated or reported cannot go at once; it is dropped when the step ends.
TEST(World, JointCreatedFromAListenerDropsTheBodiesContactAfterTheStep) {
    for (bool onResult : {false, true}) {
        SCOPED_TRACE(onResult);
        Scene scene;
        RodOnContact listener(scene.world, onResult);
        scene.world.setContactListener(&listener);
        addBall(scene, {0.0f, 0.0f});
        addBall(scene, {0.8f, 0.0f});
        // The third ball gives the middle one a second contact. Of the two contacts, the joined
        // pair's goes and the other must stay, hence one contact and one removal.
        addBall(scene, {1.6f, 0.0f});

        scene.world.step(dt, 3, 1);
        ASSERT_NE(listener.joint, nullptr);
        // Which pair is reported first is left open, so the bodies are read back from the joint.
        ktBody* a = listener.joint->getBody1();
        ktBody* b = listener.joint->getBody2();
        EXPECT_EQ(scene.world.jointCount, 1);
        EXPECT_EQ(contactBetween(a, b), nullptr);
        EXPECT_EQ(scene.world.contactCount, 1);
        EXPECT_EQ(listener.removed, 1);
        EXPECT_TRUE(countsMatchLists(scene.world));
        // The balls still overlap, so another step would bring the contact back if the joint did
        // not keep forbidding it.
        scene.world.step(dt, 3, 1);
        EXPECT_EQ(contactBetween(a, b), nullptr);
    }
}

TEST(World, WorldOutlivesTheListenersItWasGiven) {
    Scene scene;
    // The listeners are on the heap so that they can be deleted while the scene still lives. Had
    // the world's destructor called one, it would use freed memory.
    auto* listener = new testscene::RecordingListener;
    auto* goodbyes = new GoodbyeLog;
    scene.world.setContactListener(listener);
    scene.world.setDestructionListener(goodbyes);
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {0.8f, 0.0f});
    scene.world.createJoint(rodBetween(a, b, true));
    scene.world.step(dt, 3, 1);
    ASSERT_FALSE(listener->added.empty());
    delete listener;
    delete goodbyes;
    // The scene's world is destroyed with touching contacts, a joint and shapes: no listener is called.
}

TEST(World, BodiesMeetingOnlyAtAStaticBodyFormSeparateIslands) {
    for (bool stacked : {false, true}) {
        SCOPED_TRACE(stacked);
        Scene scene({0.0f, -10.0f});
        addGround(scene);
        ktBody* restless = addBoxBody(scene, {-5.0f, 0.5f});
        restless->setAllowSleep(false);
        // Stacked, the quiet box rests on the restless one and shares its island, so it must stay
        // awake. Otherwise it stands 10 away on the same ground; the static ground does not join
        // the two islands, so within the two simulated seconds it falls asleep.
        ktBody* quiet = addBoxBody(scene, stacked ? ktVec2(-5.0f, 1.5f) : ktVec2(5.0f, 0.5f));
        for (int i = 0; i < 120; ++i) {
            scene.world.step(dt, 10, 3);
        }
        EXPECT_EQ(quiet->isSleeping(), !stacked);
        EXPECT_FALSE(restless->isSleeping());
    }
}

// joined says whether the test adds a joint; linked is the expected outcome, that the two balls
// end up in one island, whether through that joint or through touching.
struct LinkCase {
    const char* name;
    ktVec2 offset;  // of the quiet ball from the restless one
    bool joined;
    bool linked;
};

// Whether the two balls' boxes overlap, so that a contact exists.
bool boxesOverlap(const LinkCase& c) { return std::fabs(c.offset.x) < 1.0f && std::fabs(c.offset.y) < 1.0f; }

class IslandLinks : public ::testing::TestWithParam<LinkCase> {};

// Two balls at rest without gravity; the first may never sleep, so the second sleeps only when no touching
// contact or joint puts it in the first one's island.
TEST_P(IslandLinks, OnlyTouchingContactsAndJointsJoinBodiesIntoOneIsland) {
    const LinkCase& c = GetParam();
    Scene scene;
    ktBody* restless = addBall(scene, {0.0f, 0.0f});
    restless->setAllowSleep(false);
    ktBody* quiet = addBall(scene, c.offset);
    if (c.joined) {
        scene.world.createJoint(rodBetween(restless, quiet, true));
    }
    for (int i = 0; i < 60; ++i) {
        scene.world.step(dt, 3, 1);
    }
    ktContact* contact = contactBetween(restless, quiet);
    // A contact goes with overlapping boxes, not with touching circles, so its mere existence does
    // not link the balls; a non-empty manifold does.
    ASSERT_EQ(contact != nullptr, boxesOverlap(c));
    if (contact != nullptr) {
        EXPECT_EQ(contact->manifoldCount > 0, c.linked);
    }
    EXPECT_EQ(quiet->isSleeping(), !c.linked);
    EXPECT_FALSE(restless->isSleeping());
}

// In boxesOverlapOnly the offset 0.75 is below 1 on both axes, so the boxes overlap, but the
// centres are about 1.06 apart, more than the two radii together, so the circles do not touch. In
// joined there is no contact and the joint alone makes the link.
INSTANTIATE_TEST_SUITE_P(Cases, IslandLinks,
                         ::testing::Values(LinkCase{"touching", {0.99f, 0.0f}, false, true},
                                           LinkCase{"boxesOverlapOnly", {0.75f, 0.75f}, false, false},
                                           LinkCase{"joined", {5.0f, 0.0f}, true, true},
                                           LinkCase{"apart", {5.0f, 0.0f}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The island flag is the joint's own, open to callers; every step clears it before it builds islands,
// so a flag left set between steps does not cut the joint out of the world.
TEST(World, AJointIslandFlagSetBetweenStepsIsClearedByTheNextStep) {
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "discrete");
        Scene scene({0.0f, -10.0f});
        scene.world.continuousPhysics = continuous;
        // The ball hangs 2 below the ground body's origin, at rest on the rod. Were the rod left
        // out of the solve, the ball would fall about 5 in the second simulated below, far beyond
        // the tolerance of 0.01.
        ktBody* ball = addBall(scene, {0.0f, -2.0f});
        ktJoint* rod = scene.world.createJoint(rodBetween(scene.world.groundBody, ball, false));
        scene.world.step(dt, 10, 3);
        rod->setIslandFlag(true);
        for (int i = 0; i < 60; ++i) {
            scene.world.step(dt, 10, 3);
        }
        EXPECT_NEAR(length(ball->worldCenter()), 2.0f, 0.01f);
    }
}

TEST(World, SleepingBodyTouchedByAnAwakeOneIsWoken) {
    Scene scene({0.0f, -10.0f});
    addGround(scene);
    ktBodyDef asleep({0.0f, 0.5f}, 0.0f);
    asleep.allowFreeze = false;
    // The bodies are created asleep, so the test needs no settling phase. The definition is then
    // moved to x = 5 and used again for the second sleeper.
    asleep.isSleeping = true;
    ktBody* sleeper = scene.world.createBody(asleep);
    addBox(sleeper, 0.5f, 0.5f);
    sleeper->setMassFromShapes();
    asleep.position = {5.0f, 0.5f};
    ktBody* alone = scene.world.createBody(asleep);
    addBox(alone, 0.5f, 0.5f);
    alone->setMassFromShapes();
    // The box's bottom face lies at 0.99, just inside the sleeper's top face at 1.0, so they touch
    // in the first step. The other sleeper touches nothing but the static ground, which does not
    // wake it.
    addBoxBody(scene, {0.0f, 1.49f});

    scene.world.step(dt, 3, 1);
    EXPECT_FALSE(sleeper->isSleeping());
    EXPECT_TRUE(alone->isSleeping());
    EXPECT_EQ(alone->position(), ktVec2(5.0f, 0.5f));
}

struct BoundaryLog : ktBoundaryListener {
    void violation(ktBody* body) override { bodies.push_back(body); }
    std::vector<ktBody*> bodies;
};

// A body whose swept box has left the world box is reported on every step: one that may freeze stops
// where it left, one that may not keeps going.
TEST(World, BodyLeavingTheWorldIsReportedOnEveryStep) {
    for (bool allowFreeze : {false, true}) {
        SCOPED_TRACE(allowFreeze);
        Scene scene({0.0f, 0.0f}, 10.0f);
        BoundaryLog log;
        scene.world.setBoundaryListener(&log);
        // At 120 units per second the ball moves 2 per step. Its first sweep covers x 8.9 to 11.9
        // and its second 10.9 to 13.9, which is past the world box.
        ktBody* runner = scene.body({9.4f, 0.0f}, 0.0f, allowFreeze);
        addCircle(runner, 0.5f);
        runner->setMassFromShapes();
        runner->linearVelocity = {120.0f, 0.0f};
        // The first step's sweep still overlaps the world box; the second one's does not.
        scene.world.step(dt, 3, 1);
        EXPECT_TRUE(log.bodies.empty());
        for (int i = 0; i < 3; ++i) {
            scene.world.step(dt, 3, 1);
        }
        EXPECT_EQ(log.bodies, (std::vector<ktBody*>{runner, runner, runner}));
        EXPECT_EQ(runner->isFrozen(), allowFreeze);
        // The first reported step still moves the body, to 13.4, where a freezing body stops. One
        // that may not freeze takes two more steps of 2 and reaches 17.4.
        EXPECT_NEAR(runner->position().x, allowFreeze ? 13.4f : 17.4f, 1e-4f);
    }
}

TEST(World, QueryReturnsTheShapesWhoseBoxesOverlap) {
    Scene scene;
    ktShape* near = addCircle(scene.body({0.0f, 0.0f}), 0.5f);
    addCircle(scene.body({10.0f, 0.0f}), 0.5f);
    std::vector<ktShape*> found = scene.world.query(testscene::box({-1.0f, -1.0f}, {1.0f, 1.0f}), 4);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0], near);
    // This box lies between the two circles and overlaps neither, so the result must be empty.
    EXPECT_TRUE(scene.world.query(testscene::box({4.0f, 4.0f}, {5.0f, 5.0f}), 4).empty());
}

// Circles centred at x = 2 and 5 and a box centred at x = 8, all of half size 0.5, on the x axis.
struct RayScene {
    RayScene() {
        first = addCircle(scene.body({2.0f, 0.0f}), 0.5f);
        second = addCircle(scene.body({5.0f, 0.0f}), 0.5f);
        third = addBox(scene.body({8.0f, 0.0f}), 0.5f, 0.5f);
    }
    Scene scene;
    ktShape* first;
    ktShape* second;
    ktShape* third;
};

// room is the length of the output array and so the most hits a ray can return. solid decides
// whether a ray starting inside a shape hits that shape.
struct RayCase {
    const char* name;
    ktSegment segment;
    size_t room;
    bool solid;
    std::vector<int> hits;  // 1, 2, 3 for first, second, third; nearest first
};

class Raycast : public ::testing::TestWithParam<RayCase> {};

TEST_P(Raycast, FindsShapesNearestFirstUpToTheRoomGiven) {
    const RayCase& c = GetParam();
    RayScene rays;
    // Slot 0 is a filler, so that the case's numbers 1 to 3 can be used as indices directly.
    const ktShape* byIndex[] = {nullptr, rays.first, rays.second, rays.third};
    // The output starts out full of a real shape rather than nulls, so the loop below proves that
    // the raycast clears the slots it does not fill.
    std::vector<ktShape*> shapes(c.room, rays.first);
    int count = rays.scene.world.raycast(c.segment, shapes, c.solid, nullptr);
    ASSERT_EQ(count, static_cast<int>(c.hits.size()));
    for (size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shapes[k], k < c.hits.size() ? byIndex[c.hits[k]] : nullptr);
    }
}

// The near faces lie at x = 1.5, 4.5 and 7.5 for a ray going right. The short ray ends at 4 and so
// reaches the first shape alone; the miss runs at y = 1, above the shapes' top at 0.5. With no
// room the count is 0 although three shapes lie on the ray.
INSTANTIATE_TEST_SUITE_P(
    Cases, Raycast,
    ::testing::Values(RayCase{"all", {{0.0f, 0.0f}, {10.0f, 0.0f}}, 4, false, {1, 2, 3}},
                      RayCase{"backwards", {{10.0f, 0.0f}, {0.0f, 0.0f}}, 3, false, {3, 2, 1}},
                      RayCase{"roomForOne", {{0.0f, 0.0f}, {10.0f, 0.0f}}, 1, false, {1}},
                      RayCase{"short", {{0.0f, 0.0f}, {4.0f, 0.0f}}, 3, false, {1}},
                      RayCase{"miss", {{0.0f, 1.0f}, {10.0f, 1.0f}}, 3, false, {}},
                      RayCase{"insideNotSolid", {{2.0f, 0.0f}, {10.0f, 0.0f}}, 3, false, {2, 3}},
                      RayCase{"insideSolid", {{2.0f, 0.0f}, {10.0f, 0.0f}}, 3, true, {1, 2, 3}},
                      RayCase{"insideBoxSolid", {{8.0f, 0.0f}, {0.0f, 0.0f}}, 3, true, {3, 2, 1}},
                      RayCase{"noRoom", {{0.0f, 0.0f}, {10.0f, 0.0f}}, 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Notes the user data it is handed and turns down one chosen shape; with rejected left null it
// accepts every shape.
struct RayFilter : ktContactFilter {
    bool rayCollide(void* userData, ktShape* shape) override {
        seen = userData;
        return shape != rejected;
    }
    ktShape* rejected = nullptr;
    void* seen = nullptr;
};

TEST(World, RaycastKeepsWhatTheFilterAcceptsAndRemembersItsArguments) {
    RayScene rays;
    RayFilter filter;
    filter.rejected = rays.second;
    rays.scene.world.setContactFilter(&filter);
    int token = 0;
    ktSegment segment{{0.0f, 0.0f}, {10.0f, 0.0f}};
    std::vector<ktShape*> shapes(3);
    EXPECT_EQ(rays.scene.world.raycast(segment, shapes, true, &token), 2);
    // The rejected middle shape leaves no gap: the accepted ones move up and the spare slot at the
    // end is null.
    EXPECT_EQ(shapes, (std::vector<ktShape*>{rays.first, rays.third, nullptr}));
    EXPECT_EQ(filter.seen, &token);
    EXPECT_EQ(rays.scene.world.raycastUserData, &token);
    EXPECT_EQ(rays.scene.world.raycastSegment.end, ktVec2(10.0f, 0.0f));
    EXPECT_TRUE(rays.scene.world.raycastSolidShapes);
}

TEST(World, RaycastOneGivesTheNearestHitWithItsParameterAndNormal) {
    RayScene rays;
    // Start values that no hit could produce, so the checks below can tell that both outputs were
    // written.
    float lambda = -1.0f;
    ktVec2 normal(9.0f, 9.0f);
    EXPECT_EQ(rays.scene.world.raycastOne({{0.0f, 0.0f}, {10.0f, 0.0f}}, lambda, normal, false, nullptr),
              rays.first);
    // The ray is 10 long and meets the circle's near side at x = 1.5, so the parameter is 1.5 / 10
    // = 0.15. The normal points back towards the start of the ray.
    EXPECT_NEAR(lambda, 0.15f, 1e-6f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(normal.y, 0.0f, 1e-6f);

    EXPECT_EQ(rays.scene.world.raycastOne({{10.0f, 0.0f}, {6.0f, 0.0f}}, lambda, normal, false, nullptr),
              rays.third);
    // Coming from the right, the ray is 4 long and meets the box's right face at 8.5 after 1.5,
    // which gives 1.5 / 4 = 0.375.
    EXPECT_NEAR(lambda, 0.375f, 1e-6f);
    EXPECT_NEAR(normal.x, 1.0f, 1e-6f);

    EXPECT_EQ(rays.scene.world.raycastOne({{2.0f, 0.0f}, {3.0f, 0.0f}}, lambda, normal, true, nullptr), rays.first);
    // Starting inside a solid shape counts as a hit at the very start, where no surface is
    // crossed, so the normal is zero.
    EXPECT_EQ(lambda, 0.0f);
    EXPECT_EQ(normal, ktVec2());

    lambda = 0.5f;
    normal = {1.0f, 1.0f};
    EXPECT_EQ(rays.scene.world.raycastOne({{0.0f, 3.0f}, {10.0f, 3.0f}}, lambda, normal, true, nullptr), nullptr);
    // On a miss the result is null and both outputs keep the caller's values, so a caller has to
    // test the pointer before reading them.
    EXPECT_EQ(lambda, 0.5f);
    EXPECT_EQ(normal, ktVec2(1.0f, 1.0f));
}

}  // namespace
