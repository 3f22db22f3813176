#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kinetra/world/ktImpactTime.h"
#include "tests/engine/contact_rig.h"
#include "tests/engine/test_scene.h"
#include "tests/engine/world_rig.h"

using kinetra::detail::impactFraction;

namespace {

TEST(ImpactFraction, ScalesTheRestOfTheStepOntoTheWholeStep) {
    struct Case {
        float toi;
        float t0;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f},     // from the start of the step the fraction is the time itself
        {0.5f, 0.5f, 0.75f},    // half of the remaining half
        {0.25f, 0.2f, 0.4f},
        {0.0f, 0.5f, 0.0f},     // touching at the start stays "no impact to solve"
        {1.0f, 0.5f, 1.0f},     // no impact in this step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "toi " << c.toi << " t0 " << c.t0);
        EXPECT_FLOAT_EQ(impactFraction(c.toi, c.t0), c.expected);
    }
}

// Just below the end of the step a small time rounds back to the start time in float; choosing that
// contact would advance nothing and the continuous pass would never end.
TEST(ImpactFraction, ATimeThatRoundsBackToTheStartIsDoneForTheStep) {
    const float t0 = 0.99997f;
    const float toi = 6e-4f;
    volatile float roundsTo = (1.0f - toi) * t0 + toi;
    ASSERT_LE(roundsTo, t0) << "the case must round back";
    EXPECT_EQ(impactFraction(toi, t0), 1.0f);
    EXPECT_GT(impactFraction(0.5f, t0), t0);
}

// A body of zero mass but some inertia cannot be stopped by a static body: each sub-step only spins
// it faster (restitution 1, no position correction), so the next impact of the same contact comes a
// little later, then later still, and the pass hardly ever reaches the end of the step (with a few
// more contacts and sanitizers it never did). The spinner meets the post of the ground body through
// two contacts.
ktBody* addSpinnerAgainstAPost(testscene::Scene& scene) {
    ktShape* post = testscene::addCircle(scene.world.groundBody, 0.313333362f, 0.0f, {0.0705883503f, 0.0705883503f});
    post->friction = 0.980468f;
    post->restitution = 1.0f;

    ktBody* spinner = scene.body({-1.17648315f, 1.18563843f}, -0.883778572f);
    testscene::addCircle(spinner, 0.313333362f, 0.0f, {-1.73333335f, -1.73333335f})->friction = 0.0666667f;
    testscene::addCircle(spinner, 3.73877621f, 0.0f, {-1.73333335f, -2.0f})->friction = 0.0f;
    ktMassData massData;
    massData.center = {-0.261753321f, -1.28941786f};
    massData.inertia = 2.3538568f;
    spinner->setMass(massData);
    spinner->linearVelocity = {59.9871826f, 60.0f};
    spinner->angularVelocity = 60.0f;
    return spinner;
}

TEST(ContinuousPass, AContactTheSubStepCannotResolveStillEndsTheStep) {
    testscene::Scene scene({0.0f, -10.0f});
    ktBody* spinner = addSpinnerAgainstAPost(scene);
    ASSERT_FALSE(spinner->isStatic);
    const ktVec2 start = spinner->sweep.center;
    testscene::RecordingListener listener;
    scene.world.setContactListener(&listener);

    scene.world.step(0.1f, 7, 0);

    EXPECT_FALSE(scene.world.isLocked());
    // Each impact reports the contact to the listener; unbounded, this step solved 360 750 of them.
    EXPECT_LT(listener.added.size() + listener.persisted.size(), 100u);
    EXPECT_TRUE(std::isfinite(spinner->sweep.angle) && std::isfinite(spinner->angularVelocity));
    // Contacts cannot change the velocity of a body without mass, gravity can: it has made the whole step.
    EXPECT_NEAR(spinner->sweep.center.x - start.x, 0.1f * 59.9871826f, 1e-4f);
    EXPECT_NEAR(spinner->sweep.center.y - start.y, 0.1f * (60.0f - 0.1f * 10.0f), 1e-4f);
    EXPECT_TRUE(worldrig::consistent(scene.world));
}

// The bound on impact events belongs to each contact: a world with many other contacts (here slow pairs
// of touching balls far away) must not let the one contact the sub-step cannot resolve take their
// share as well.
TEST(ContinuousPass, AContactTheSubStepCannotResolveIsBoundedOnItsOwn) {
    testscene::Scene scene({0.0f, -10.0f});
    ktBody* spinner = addSpinnerAgainstAPost(scene);
    for (int i = 0; i < 100; ++i) {
        const ktVec2 at(-60.0f + 1.5f * static_cast<float>(i % 40), 40.0f + 3.0f * static_cast<float>(i / 40));
        worldrig::addBall(scene, at, 0.4f);
        worldrig::addBall(scene, at + ktVec2(0.0f, 0.7f), 0.4f);
    }
    testscene::RecordingListener listener;
    scene.world.setContactListener(&listener);

    scene.world.step(0.1f, 7, 0);

    ASSERT_GE(scene.world.contactCount, 100);
    size_t spinnerReports = 0;
    for (const auto* reports : {&listener.added, &listener.persisted}) {
        for (const ktContactPoint& p : *reports) {
            spinnerReports += p.shape1->body == spinner || p.shape2->body == spinner ? 1 : 0;
        }
    }
    // Two contacts of one point each, bounded on their own, report far fewer.
    EXPECT_LT(spinnerReports, 200u);
}

// A pile where contacts come and go and change class: bodies turn bullets and back, one shape is a
// sensor, bodies are destroyed and new ones dropped in, two are jointed. The continuous pass walks its
// candidate list instead of every contact, and the solve clears only the marks it set: after every step
// the list must still be the solid, not slow contacts in contact order and no mark may be left.
TEST(ContinuousCandidates, FollowTheContactsAsTheyComeGoAndChangeClass) {
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "discrete");
        testscene::Scene scene({0.0f, -10.0f});
        scene.world.continuousPhysics = continuous;
        ktBody* ground = scene.body({0.0f, -1.0f});
        testscene::addBox(ground, 20.0f, 1.0f, 0.0f);
        std::vector<ktBody*> bodies;
        auto drop = [&](int i) {
            ktBody* b = scene.body({-4.0f + 0.9f * static_cast<float>(i % 9), 0.5f + 1.1f * static_cast<float>(i / 9)});
            if (i % 2 == 0) {
                testscene::addBox(b, 0.45f, 0.45f);
            } else {
                testscene::addCircle(b, 0.45f);
            }
            b->setMassFromShapes();
            bodies.push_back(b);
        };
        for (int i = 0; i < 27; ++i) {
            drop(i);
        }
        bodies[4]->shapeList->isSensor = true;
        testscene::attachJoint(scene.world, bodies[10], bodies[11], true);
        bodies[20]->linearVelocity = {0.0f, -200.0f};

        for (int i = 0; i < 120; ++i) {
            ktBody* toggled = bodies[static_cast<size_t>((7 * i) % 27)];
            toggled->setBullet(!toggled->isBullet());
            if (i % 30 == 29) {
                scene.world.destroyBody(bodies[static_cast<size_t>(i % 27)]);
                drop(i % 27);
                bodies[static_cast<size_t>(i % 27)] = bodies.back();
                bodies.pop_back();
            }
            scene.world.step(1.0f / 60.0f, 10, 4);
            ASSERT_TRUE(worldrig::consistent(scene.world)) << "step " << i;
            ASSERT_TRUE(worldrig::marksCleared(scene.world)) << "step " << i;
        }
        ASSERT_NE(scene.world.continuousCandidates.first(), nullptr);
    }
}

// Contacts made by hand are in no contact list: updating them must leave the world's candidates alone,
// and bodies without a world have none to keep.
TEST(ContinuousCandidates, LeaveOutContactsMadeOutsideTheWorld) {
    contactrig::Rig alone(contactrig::ground, {{0.0f, 1.0f}, 1.0f, 1.0f});
    alone.contact.flags |= ktContact::slowFlag;
    alone.contact.update(nullptr);
    EXPECT_EQ(alone.contact.flags & (ktContact::slowFlag | ktContact::candidateFlag), 0u);

    testscene::Scene scene;
    ktBody* ground = scene.body({0.0f, 0.0f});
    ktShape* floor = testscene::addBox(ground, 5.0f, 0.5f, 0.0f);
    ktBody* ball = worldrig::addBall(scene, {0.0f, 0.9f});
    scene.world.step(1.0f / 60.0f, 10, 4);
    ASSERT_NE(scene.world.continuousCandidates.first(), nullptr);
    contactrig::HandContact byHand(floor, ball->shapeList);
    byHand.flags |= ktContact::slowFlag;
    byHand.update(nullptr);
    EXPECT_EQ(byHand.flags & ktContact::candidateFlag, 0u);
    EXPECT_TRUE(scene.world.continuousCandidates.matches(scene.world.contactList));
}

}  // namespace
