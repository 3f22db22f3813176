/*
 * Checks when callables queued with defer run and how createJoint rejects bad definitions, by
 * driving small scenes and comparing what listeners recorded with the world's counts. Contact and
 * destruction listeners queue work from inside a step or a destroyBody call, and the tests then
 * look at that work's order and effects once the outer call has returned. Each listener holds a
 * reference to its scene's world and its callables capture the listener itself, so the listener
 * has to outlive the call that runs them. The joint tests instead require a refused definition to
 * leave the world unchanged.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"
#include "tests/engine/world_rig.h"

using jointrig::rodBetween;
using testscene::addBox;
using testscene::addCircle;
using testscene::Scene;
using worldrig::addBall;
using worldrig::countsMatchLists;

namespace {

constexpr float dt = 1.0f / 60.0f;

// Destroys every non-static body it hears touching something, through defer, once each.
struct Demolisher : ktContactListener {
    explicit Demolisher(ktWorld& w) : world(w) {}
    void add(const ktContactPoint& p) override {
        doom(p.shape1->body);
        doom(p.shape2->body);
    }
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint&) override {}
    void result(const ktContactResult&) override {}
    // A body can be named by several contact points, and insert reports false for one already in
    // the set, so destroyBody is queued once per body.
    void doom(ktBody* body) {
        if (body->isStatic || !doomed.insert(body).second) {
            return;
        }
        world.defer([this, body] {
            // The flag is sticky: a single run under the lock keeps it true whatever later runs
            // see.
            lockedWhenRun = lockedWhenRun || world.isLocked();
            order.push_back(body);
            world.destroyBody(body);
        });
    }

    ktWorld& world;
    std::set<ktBody*> doomed;
    std::vector<ktBody*> order;
    bool lockedWhenRun = false;
};

TEST(Defer, AListenerDestroysTheBodiesItTouchesOnceTheStepHasFinished) {
    Scene scene({0.0f, -10.0f});
    ktBody* ground = scene.body({0.0f, -0.5f});
    addBox(ground, 20.0f, 0.5f, 0.0f);
    std::vector<ktBody*> resting;
    for (int i = 0; i < 4; ++i) {
        // The balls stand at x = -6, -3, 0 and 3, clear of each other, and low enough to overlap
        // the ground's top at y = 0, so the first step already reports them.
        resting.push_back(addBall(scene, {-6.0f + 3.0f * static_cast<float>(i), 0.45f}));
    }
    ktBody* apart = addBall(scene, {0.0f, 10.0f});
    Demolisher demolisher(scene.world);
    scene.world.setContactListener(&demolisher);
    // Taken before the step, so the later comparison needs no assumption about which other bodies
    // the world counts.
    const int bodies = scene.world.bodyCount;

    scene.world.step(dt, 5, 2);
    EXPECT_FALSE(demolisher.lockedWhenRun);
    EXPECT_EQ(scene.world.bodyCount, bodies - 4);
    EXPECT_EQ(demolisher.order.size(), 4u);
    // These bodies are already destroyed; their pointers serve only as set keys here and must not
    // be dereferenced.
    for (ktBody* b : resting) {
        EXPECT_EQ(demolisher.doomed.count(b), 1u);
    }
    EXPECT_EQ(scene.world.contactCount, 0);
    EXPECT_TRUE(countsMatchLists(scene.world));

    // The ball that touched nothing falls on undisturbed.
    const float height = apart->position().y;
    scene.world.step(dt, 5, 2);
    EXPECT_LT(apart->position().y, height);
    EXPECT_TRUE(countsMatchLists(scene.world));
}

TEST(Defer, RunsInTheOrderQueuedAndAtOnceOutsideAStep) {
    Scene scene;
    std::vector<std::string> calls;
    scene.world.defer([&] { calls.push_back("now"); });
    EXPECT_EQ(calls, std::vector<std::string>{"now"});

    // Queued from inside the step: a listener hears the touching pair.
    struct Queuer : ktContactListener {
        Queuer(ktWorld& w, std::vector<std::string>& c) : world(w), calls(c) {}
        void add(const ktContactPoint&) override {
            world.defer([this] { calls.push_back("first"); });
            world.defer([this] {
                calls.push_back("second");
                // From a queued callable the world is unlocked, so this one runs at once.
                world.defer([this] { calls.push_back("nested"); });
            });
            calls.push_back("during");
        }
        void persist(const ktContactPoint&) override {}
        void remove(const ktContactPoint&) override {}
        void result(const ktContactResult&) override {}
        ktWorld& world;
        std::vector<std::string>& calls;
    } queuer(scene.world, calls);
    scene.world.setContactListener(&queuer);
    addBall(scene, {0.0f, 0.0f});
    addBall(scene, {0.8f, 0.0f});
    // Drops the "now" entry so that the expected list holds only what the step produces.
    calls.clear();
    scene.world.step(dt, 3, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"during", "first", "second", "nested"}));
}

// A destruction listener hears shapes while destroyBody walks them; a body it destroys at once would
// pull the rest of the walk from under it, so defer waits until destroyBody has returned.
TEST(Defer, WaitsForTheWorldOperationThatCalledTheListener) {
    Scene scene;
    ktBody* first = addBall(scene, {0.0f, 0.0f});
    ktBody* second = addBall(scene, {0.8f, 0.0f});
    // Gives the first body a second shape, so its destruction calls the listener twice and "after
    // the walk" differs from "after the first call".
    addCircle(first, 0.3f, 1.0f, {0.2f, 0.0f});
    struct Chain : ktDestructionListener {
        Chain(ktWorld& w, ktBody* n) : world(w), next(n) {}
        void sayGoodbye(ktJoint*) override {}
        void sayGoodbye(ktShape*) override {
            ++shapes;
            if (next != nullptr) {
                ktBody* b = next;
                // Cleared before queueing, so neither the first body's other shape nor the second
                // body's own goodbye queues another destruction.
                next = nullptr;
                world.defer([this, b] {
                    // Reads the count when the callable runs: it was 1 at queueing and is 2 once
                    // both shapes of the first body have been heard.
                    destroyedAfter = shapes;
                    world.destroyBody(b);
                });
            }
        }
        ktWorld& world;
        ktBody* next;
        int shapes = 0;
        int destroyedAfter = -1;
    } chain(scene.world, second);
    scene.world.setDestructionListener(&chain);
    scene.world.step(dt, 3, 1);
    ASSERT_GT(scene.world.contactCount, 0);

    scene.world.destroyBody(first);
    EXPECT_EQ(chain.destroyedAfter, 2) << "the second body goes after both shapes of the first";
    EXPECT_EQ(chain.shapes, 3);
    EXPECT_EQ(scene.world.bodyCount, 1);
    EXPECT_EQ(scene.world.contactCount, 0);
    EXPECT_TRUE(countsMatchLists(scene.world));
}

TEST(Defer, AStepThatThrowsDropsWhatWasQueuedDuringIt) {
    Scene scene;
    struct QueueThenThrow : ktContactListener {
        explicit QueueThenThrow(ktWorld& w) : world(w) {}
        void add(const ktContactPoint&) override {
            // Queued before the throw, so the callable is already waiting when the exception
            // leaves the step.
            world.defer([this] { ran = true; });
            throw std::runtime_error("listener");
        }
        void persist(const ktContactPoint&) override {}
        void remove(const ktContactPoint&) override {}
        void result(const ktContactResult&) override {}
        ktWorld& world;
        bool ran = false;
    } listener(scene.world);
    scene.world.setContactListener(&listener);
    addBall(scene, {0.0f, 0.0f});
    addBall(scene, {0.8f, 0.0f});

    EXPECT_THROW(scene.world.step(dt, 3, 1), std::runtime_error);
    EXPECT_FALSE(scene.world.isLocked());
    // Without this the next step could throw again; that step is there to show that no leftover
    // callable runs later.
    scene.world.setContactListener(nullptr);
    scene.world.step(dt, 3, 1);
    EXPECT_FALSE(listener.ran);
}

TEST(CreateJoint, RefusesAMissingOrRepeatedBodyBeforeTheWorldChanges) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {3.0f, 0.0f});
    ktDistanceJointDef withNull1 = rodBetween(a, b, false);
    withNull1.body1 = nullptr;
    ktDistanceJointDef withNull2 = rodBetween(a, b, false);
    withNull2.body2 = nullptr;
    ktDistanceJointDef sameBody = rodBetween(a, b, false);
    sameBody.body2 = a;
    // The lists are checked after each refusal, so a joint linked to just one body before the
    // throw would show up.
    for (const ktDistanceJointDef* def : {&withNull1, &withNull2, &sameBody}) {
        EXPECT_THROW(scene.world.createJoint(*def), std::invalid_argument);
        EXPECT_EQ(scene.world.jointCount, 0);
        EXPECT_EQ(scene.world.jointList, nullptr);
        EXPECT_EQ(a->jointList, nullptr);
        EXPECT_EQ(b->jointList, nullptr);
    }
    // The same two bodies are accepted with an unaltered definition, which ties the refusals to
    // the changed fields.
    EXPECT_NE(scene.world.createJoint(rodBetween(a, b, false)), nullptr);
}

TEST(CreateJoint, AnUnsetTypeIsReportedBeforeMissingBodies) {
    Scene scene;
    ktJointDef unset;
    try {
        scene.world.createJoint(unset);
        FAIL() << "createJoint accepted a definition without a type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unknown joint type.");
    }
    EXPECT_EQ(scene.world.jointCount, 0);
}

}  // namespace
