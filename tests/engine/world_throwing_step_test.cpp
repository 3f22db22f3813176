/*
 * Makes the step itself throw, once because the pair pool runs out and once from each contact
 * listener callback, and checks that the world is unlocked and consistent afterwards. Both tests
 * then destroy bodies and step again to show that the world still works. ThrowingListener throws a
 * single time, so it can stay attached during that second half.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kinetra/collision/nbody/ktPairManager.h"
#include "tests/engine/test_scene.h"
#include "tests/engine/world_rig.h"

using testscene::addCircle;
using testscene::Scene;
using worldrig::consistent;

namespace {

constexpr float dt = 1.0f / 60.0f;

// 91 unit discs on one spot overlap each other: 4095 pairs per cluster, so two of them fill the
// pair pool and meeting needs thousands more.
std::vector<ktBody*> addCluster(Scene& scene, ktVec2 centre, ktVec2 velocity) {
    std::vector<ktBody*> cluster;
    for (int i = 0; i < 91; ++i) {
        // A grid of 7 columns and 13 rows, 0.01 apart: the last disc (i = 90) is offset by (0.06,
        // 0.12), far less than the diameter of 2, so each disc overlaps all the others.
        ktBody* b = scene.dynamicBody(centre + ktVec2(0.01f * static_cast<float>(i % 7), 0.01f * static_cast<float>(i / 7)));
        addCircle(b, 1.0f);
        b->setMassFromShapes();
        b->linearVelocity = velocity;
        cluster.push_back(b);
    }
    return cluster;
}

void expectThrows(ktWorld& world, const std::string& message) {
    try {
        world.step(dt, 5, 2);
        ADD_FAILURE() << "the step did not throw";
    } catch (const std::exception& e) {
        // The expected side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(e.what(), message);
    }
}

TEST(ThrowingStep, RunningOutOfPairsReachesTheCallerAndLeavesTheWorldUsable) {
    Scene scene;
    // The clusters start apart: the left one ends near x = -1.94 and the right one begins at x =
    // 2. At 180 units per second each covers 3 units in one step of 1/60 s, so both arrive around
    // x = 0 and the new pairs are needed within that step.
    addCluster(scene, {-3.0f, 0.0f}, {180.0f, 0.0f});
    std::vector<ktBody*> right = addCluster(scene, {3.0f, 0.0f}, {-180.0f, 0.0f});
    // The pool must not overflow during setup, or the exception would come from adding a shape and
    // not from the step.
    ASSERT_LE(scene.world.pairCount(), maxPairs);

    expectThrows(scene.world, "Too many pairs");
    EXPECT_FALSE(scene.world.isLocked());
    EXPECT_TRUE(consistent(scene.world));

    // Unlocked: the world takes structural changes and steps again.
    for (ktBody* b : right) {
        scene.world.destroyBody(b);
    }
    ktBody* added = scene.world.createBody(ktBodyDef({50.0f, 50.0f}, 0.0f));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(consistent(scene.world));
    const ktVec2 before = added->position();
    addCircle(added, 0.5f);
    // The mass is computed from the shapes, so the circle has to be there first.
    added->setMassFromShapes();
    added->linearVelocity = {1.0f, 0.0f};
    scene.world.step(dt, 5, 2);
    EXPECT_GT(added->position().x, before.x);
    EXPECT_TRUE(consistent(scene.world));
}

// callbackName uses these values as indexes into its name table, so both must keep the same order.
enum class Callback { add, persist, remove, result };

// Throws from one callback the first time it is called.
struct ThrowingListener : ktContactListener {
    explicit ThrowingListener(Callback c) : from(c) {}
    void add(const ktContactPoint&) override { maybeThrow(Callback::add); }
    void persist(const ktContactPoint&) override { maybeThrow(Callback::persist); }
    void remove(const ktContactPoint&) override { maybeThrow(Callback::remove); }
    void result(const ktContactResult&) override { maybeThrow(Callback::result); }
    // Sets the flag before throwing, so later calls pass quietly, including the remove calls when
    // the test destroys the balls.
    void maybeThrow(Callback c) {
        if (c == from && !thrown) {
            thrown = true;
            throw std::runtime_error("listener");
        }
    }
    Callback from;
    bool thrown = false;
};

class ThrowingListenerStep : public ::testing::TestWithParam<Callback> {};

TEST_P(ThrowingListenerStep, ExceptionReachesTheCallerAndTheWorldStaysConsistent) {
    Scene scene({0.0f, -10.0f});
    ThrowingListener listener(GetParam());
    scene.world.setContactListener(&listener);
    ktBody* ground = scene.body({0.0f, -1.0f});
    testscene::addBox(ground, 10.0f, 1.0f, 0.0f);
    std::vector<ktBody*> balls;
    for (int i = 0; i < 3; ++i) {
        ktBody* b = scene.dynamicBody({-2.0f + 2.0f * static_cast<float>(i), 0.45f});
        addCircle(b, 0.5f);
        b->setMassFromShapes();
        balls.push_back(b);
    }
    // The middle ball rises off the ground in the second step and so loses its contact.
    balls[1]->linearVelocity = {0.0f, 60.0f};

    bool threw = false;
    // Ends at the first throw. Several steps are allowed because persist and remove need a contact
    // that already exists.
    for (int i = 0; i < 4 && !threw; ++i) {
        try {
            scene.world.step(dt, 5, 2);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "listener");
            threw = true;
        }
        EXPECT_FALSE(scene.world.isLocked());
        EXPECT_TRUE(consistent(scene.world));
    }
    // Without this, a callback that is never called would let the test pass without testing
    // anything.
    ASSERT_TRUE(threw);

    for (ktBody* b : balls) {
        scene.world.destroyBody(b);
    }
    scene.world.step(dt, 5, 2);
    EXPECT_EQ(scene.world.contactCount, 0);
    EXPECT_TRUE(consistent(scene.world));
}

std::string callbackName(const ::testing::TestParamInfo<Callback>& info) {
    static const char* const names[] = {"add", "persist", "remove", "result"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(World, ThrowingListenerStep,
                         ::testing::Values(Callback::add, Callback::persist, Callback::remove, Callback::result),
                         callbackName);

}  // namespace
