/*
 * Compares the world's range helpers with a plain walk over the linked lists they cover, and tries
 * out the listener base class and the point query. The range tests build a small scene, gather the
 * same list once through the range and once through its next pointers, and expect equal vectors,
 * so both content and order count. The rest step or query a scene and compare what comes back with
 * hand-placed shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kinetra/ktRanges.h"
#include "tests/engine/fluid_rig.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"
#include "tests/engine/world_rig.h"

using testscene::addBox;
using testscene::Scene;
using worldrig::addBall;

namespace {

// Follows next from the head given, so a null head yields an empty vector.
template <typename T>
std::vector<T*> walk(T* item) {
    std::vector<T*> items;
    for (; item != nullptr; item = item->next) {
        items.push_back(item);
    }
    return items;
}

// The element type is taken from what the iterator's dereference yields, which has to be a pointer
// by value, since a vector cannot hold references.
template <typename Range>
auto collect(const Range& range) {
    std::vector<decltype(*range.begin())> items;
    for (auto* item : range) {
        items.push_back(item);
    }
    return items;
}

TEST(Ranges, VisitTheWorldsListsNewestFirstAsTheyAreLinked) {
    Scene scene;
    ktBody* a = addBall(scene, {0.0f, 0.0f});
    ktBody* b = addBall(scene, {0.8f, 0.0f});
    ktBody* c = addBall(scene, {1.6f, 0.0f});
    addBox(c, 0.2f, 0.2f, 1.0f, {0.3f, 0.0f});
    scene.world.createJoint(jointrig::rodBetween(a, c, true));
    scene.world.createJoint(jointrig::rodBetween(b, c, true));
    scene.world.step(1.0f / 60.0f, 3, 1);
    ASSERT_GT(scene.world.contactCount, 1);

    EXPECT_EQ(collect(ktBodies(scene.world)), walk(scene.world.bodyList));
    EXPECT_EQ(collect(ktJoints(scene.world)), walk(scene.world.jointList));
    EXPECT_EQ(collect(ktContacts(scene.world)), walk(scene.world.contactList));
    EXPECT_EQ(collect(ktShapes(*c)), walk(c->shapeList));
    EXPECT_EQ(collect(ktShapes(*scene.world.groundBody)).size(), 0u);
    EXPECT_EQ(collect(ktBodies(scene.world)).front(), c);
}

TEST(Ranges, TheLoopBodyMayDestroyTheElementItIsOn) {
    Scene scene;
    for (int i = 0; i < 5; ++i) {
        addBall(scene, {2.0f * static_cast<float>(i), 0.0f});
    }
    // Destroying the current body unlinks it, so the iterator must have fetched the next one
    // before the loop body runs. The static ground body is skipped and is the one left.
    for (ktBody* body : ktBodies(scene.world)) {
        if (!body->isStatic) {
            scene.world.destroyBody(body);
        }
    }
    EXPECT_EQ(scene.world.bodyCount, 1);
    EXPECT_EQ(scene.world.bodyList, scene.world.groundBody);
}

TEST(ContactListenerBase, ASubclassOverridesOnlyWhatItNeeds) {
    struct Counter : ktContactListenerBase {
        void add(const ktContactPoint&) override { ++added; }
        int added = 0;
    } counter;
    Scene scene;
    scene.world.setContactListener(&counter);
    addBall(scene, {0.0f, 0.0f});
    addBall(scene, {0.8f, 0.0f});
    scene.world.step(1.0f / 60.0f, 3, 1);
    EXPECT_EQ(counter.added, 1);
}

TEST(QueryPoint, FindsTheShapesThatContainThePointNotThoseWhoseBoxesDo) {
    fluidrig::FluidScene fluid;
    Scene& scene = fluid.scene;
    ktBody* ball = addBall(scene, {0.0f, 0.0f});
    ktBody* crate = scene.body({0.6f, 0.0f});
    ktShape* crateBox = addBox(crate, 0.3f, 0.3f);
    crate->setMassFromShapes();
    fluid.particle({0.1f, 0.0f});

    struct Case {
        ktVec2 point;
        std::vector<ktShape*> expected;
    };
    // The circle has radius 0.5 and the crate spans x 0.3 to 0.9. Point (0.4, 0.1) is 0.41 from
    // the circle's centre, so both hold it; (0.45, 0.45) is 0.64 away, so neither does.
    const Case cases[] = {
        {{0.0f, 0.0f}, {ball->shapeList}},
        {{0.4f, 0.1f}, {crateBox, ball->shapeList}},  // in both: the circle and the box overlap there
        {{0.8f, 0.25f}, {crateBox}},
        {{0.45f, 0.45f}, {}},                        // inside the circle's box, outside the circle
        {{5.0f, 5.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        std::vector<ktShape*> found = scene.world.queryPoint(c.point, 10);
        std::vector<ktShape*> expected = c.expected;
        // Sorting both sides keeps the order in which the query finds shapes out of the
        // comparison.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
    EXPECT_EQ(scene.world.queryPoint({0.4f, 0.1f}, 1).size(), 1u);
}

}  // namespace
