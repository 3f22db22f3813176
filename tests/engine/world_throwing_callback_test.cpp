/*
 * Makes user callbacks throw while the world destroys, moves or adds things, then checks what is
 * left. Each test builds a row of touching balls, hooks in a listener or filter that owns a
 * Thrower, arms it and runs one operation through expectThrowsFirst. The Thrower numbers its
 * exceptions, so the message shows whether the first one came through, and its count shows whether
 * the callbacks after that throw still ran.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "tests/engine/test_scene.h"
#include "tests/engine/world_rig.h"

using testscene::addCircle;
using testscene::Scene;
using worldrig::consistent;

// Callbacks that throw from inside the world's structural work (pair commits, proxy removal,
// body destruction): the work finishes, the first exception reaches the caller, and the world
// stays consistent and usable.

namespace {

constexpr float dt = 1.0f / 60.0f;

// Throws "1", "2", ... from every call of the selected callbacks, counting them.
struct Thrower {
    bool armed = false;
    int calls = 0;
    // Counts before throwing, armed or not, so the first exception reads "1" only if no call came
    // before arming.
    void call() {
        ++calls;
        if (armed) {
            throw std::runtime_error(std::to_string(calls));
        }
    }
};

struct ThrowingContactListener : ktContactListenerBase {
    void remove(const ktContactPoint&) override { removes.call(); }
    Thrower removes;
};

struct ThrowingFilter : ktContactFilter {
    bool shouldCollide(ktShape*, ktShape*) override {
        pairs.call();
        return true;
    }
    Thrower pairs;
};

// Both overloads share one counter, so joints and shapes add up to a single total.
struct ThrowingDestructionListener : ktDestructionListener {
    void sayGoodbye(ktJoint*) override { goodbyes.call(); }
    void sayGoodbye(ktShape*) override { goodbyes.call(); }
    Thrower goodbyes;
};

// A resting row of four overlapping balls: three contacts.
struct Row {
    // Centres lie 0.9 apart and the radius is 0.5, so neighbours overlap (0.9 < 1.0) while balls
    // two places apart (1.8) do not.
    Row() {
        for (int i = 0; i < 4; ++i) {
            balls.push_back(scene.dynamicBody({0.9f * static_cast<float>(i), 0.0f}));
            addCircle(balls.back(), 0.5f);
        }
        scene.world.step(dt, 5, 2);
    }
    Scene scene;
    // Plain pointers: once an operation destroys a ball, its entry here dangles and must not be
    // used.
    std::vector<ktBody*> balls;
};

void expectThrowsFirst(const std::function<void()>& operation) {
    try {
        operation();
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "1") << "the first exception reaches the caller";
    }
}

struct Removal {
    const char* name;
    // What it does to the row; how many of the three contacts end with it, how many are left.
    std::function<void(Row&)> operation;
    int contactsEnded;
    int contactsLeft;
};

class ThrowingRemoveListener : public ::testing::TestWithParam<Removal> {};

TEST_P(ThrowingRemoveListener, EveryEndingContactIsReportedAndRemoved) {
    Row row;
    ASSERT_EQ(row.scene.world.contactCount, 3);
    ThrowingContactListener listener;
    row.scene.world.setContactListener(&listener);
    listener.removes.armed = true;

    expectThrowsFirst([&] { GetParam().operation(row); });
    EXPECT_EQ(listener.removes.calls, GetParam().contactsEnded);
    EXPECT_EQ(row.scene.world.contactCount, GetParam().contactsLeft);
    EXPECT_FALSE(row.scene.world.isLocked());
    EXPECT_TRUE(consistent(row.scene.world));

    // The remaining contacts end in the loop below, where an armed listener would throw out of the
    // test.
    listener.removes.armed = false;
    // Reads the head afresh on each pass, since the previous one is gone; the ground must lie last
    // in the list for this to reach every ball.
    while (row.scene.world.bodyList != row.scene.world.groundBody) {
        row.scene.world.destroyBody(row.scene.world.bodyList);
    }
    row.scene.world.step(dt, 5, 2);
    EXPECT_EQ(row.scene.world.contactCount, 0);
    EXPECT_TRUE(consistent(row.scene.world));
}

// Balls 1 and 2 each touch two neighbours, so removing either, or lifting ball 1 to y = 50, ends
// two contacts and leaves one. Ball 0 touches only ball 1: that contact ends once and is made
// again, which gives 1 ended and 3 left.
INSTANTIATE_TEST_SUITE_P(
    World, ThrowingRemoveListener,
    ::testing::Values(Removal{"destroyBody", [](Row& r) { r.scene.world.destroyBody(r.balls[1]); }, 2, 1},
                      Removal{"destroyShape", [](Row& r) { r.balls[2]->destroyShape(r.balls[2]->shapeList); }, 2, 1},
                      Removal{"setTransform", [](Row& r) { r.balls[1]->setTransform({0.45f, 50.0f}, 0.0f); }, 2, 1},
                      // Becoming static refilters the shapes: the pairs go and come back.
                      Removal{"refilter", [](Row& r) { r.balls[0]->setMass(ktMassData()); }, 1, 3}),

    [](const ::testing::TestParamInfo<Removal>& info) { return std::string(info.param.name); });

TEST(ThrowingFilter, ANewShapeStillGetsAllItsPairsAndProxy) {
    Row row;
    ThrowingFilter filter;
    row.scene.world.setContactFilter(&filter);
    filter.pairs.armed = true;

    // Overlaps the middle two balls; the filter refuses both pairs by throwing.
    ktBody* body = row.scene.dynamicBody({1.35f, 0.3f});
    // From (1.35, 0.3) the balls at x = 0.9 and 1.8 are about 0.54 away, within 1.0, and the outer
    // two about 1.38.
    expectThrowsFirst([&] { addCircle(body, 0.5f); });
    EXPECT_EQ(filter.pairs.calls, 2);
    EXPECT_EQ(body->shapeCount, 1);
    // Three pairs from the row plus the two new ones, which stay even though their filter call
    // threw.
    EXPECT_EQ(row.scene.world.pairCount(), 5);
    EXPECT_EQ(row.scene.world.contactCount, 3) << "a pair whose filter threw has no contact";
    EXPECT_TRUE(consistent(row.scene.world));

    filter.pairs.armed = false;
    row.scene.world.step(dt, 5, 2);
    EXPECT_TRUE(consistent(row.scene.world));
}

TEST(ThrowingDestructionListener, TheBodyGoesWithAllItsJointsAndShapes) {
    Row row;
    ThrowingDestructionListener listener;
    row.scene.world.setDestructionListener(&listener);
    ktBody* middle = row.balls[1];
    // Gives the body two shapes, so the count below can tell whether the second is still reported
    // after earlier throws.
    addCircle(middle, 0.3f);
    for (ktBody* other : {row.balls[0], row.balls[3]}) {
        ktDistanceJointDef def;
        def.initialize(middle, other, middle->position(), other->position());
        row.scene.world.createJoint(def);
    }
    ASSERT_EQ(row.scene.world.jointCount, 2);
    listener.goodbyes.armed = true;

    expectThrowsFirst([&] { row.scene.world.destroyBody(middle); });
    EXPECT_EQ(listener.goodbyes.calls, 4) << "two joints and two shapes";
    EXPECT_EQ(row.scene.world.jointCount, 0);
    EXPECT_EQ(row.scene.world.bodyCount, 4) << "the ground and three balls";
    EXPECT_TRUE(consistent(row.scene.world));
}

}  // namespace
