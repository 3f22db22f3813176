/*
 * Drives islands directly, without a world, and checks what a solve does to their members. A test
 * builds bodies, and where needed a contact or a joint, adds them to an island, runs the regular
 * solve or the time-of-impact sub-step, then reads the results from the same objects, which the
 * test keeps owning. ProbeJoint and ResultLog record what passes through the solver, so the order
 * of its phases can be checked as well as its outcome.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "tests/engine/contact_rig.h"

namespace {

using contactrig::dt;
using contactrig::ground;
using contactrig::Rig;

// A dtRatio of 1 stands for a step as long as the one before, so impulses set up on contact points
// are warm started at full size.
ktTimeStep makeStep(int velocityIterations = 3, int positionIterations = 1) {
    ktTimeStep step;
    step.dt = dt;
    step.invDt = 1.0f / dt;
    step.dtRatio = 1.0f;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.warmStarting = true;
    return step;
}

// Mass 2 and inertia 0.5 give an inverse mass of 0.5 and an inverse inertia of 2. Bodies made here
// all start at the origin, which does no harm as long as no contact is added between them.
std::unique_ptr<ktBody> movingBody(ktVec2 velocity = {}, float angularVelocity = 0.0f) {
    auto body = Rig::makeBody({{0.0f, 0.0f}, 2.0f, 0.5f});
    body->linearVelocity = velocity;
    body->angularVelocity = angularVelocity;
    return body;
}

// Solves an island holding just the given bodies.
void solveBodies(const std::vector<ktBody*>& bodies, ktVec2 gravity = {}, bool allowSleep = true) {
    // Room for exactly these bodies, so addBody has no reason to refuse one and its result is not
    // checked.
    ktIsland island(static_cast<int>(bodies.size()), 0, 0, nullptr);
    for (ktBody* b : bodies) {
        island.addBody(b);
    }
    island.solve(makeStep(), gravity, allowSleep);
}

// Records what the island hands a joint; constrains nothing.
struct ProbeJoint : ktJoint {
    ProbeJoint(ktBody* a, ktBody* b, bool positionOkay_) : ktJoint(def(a, b)), positionOkay(positionOkay_) {}

    static ktJointDef def(ktBody* a, ktBody* b) {
        ktJointDef d;
        d.body1 = a;
        d.body2 = b;
        return d;
    }

    ktVec2 getWorldAnchor1() const override { return {}; }
    ktVec2 getWorldAnchor2() const override { return {}; }
    ktVec2 getConstraintForce(float) const override { return {}; }
    float getConstraintTorque(float) const override { return 0.0f; }
    // The velocity of body2 at this moment shows what the solver had already done before it
    // prepared the joints.
    void prepareConstraints(ktTimeStep step) override {
        preparedWarm = step.warmStarting;
        preparedVelocity = body2->linearVelocity.y;
    }
    // The number of entries gives the velocity iterations run, and each value shows whether the
    // contacts had acted by then.
    void solveVelocityPass(ktTimeStep) override { velocitiesSeen.push_back(body2->linearVelocity.y); }
    bool solvePositionPass(float baumgarte) override {
        baumgartes.push_back(baumgarte);
        return positionOkay;
    }

    bool positionOkay;
    bool preparedWarm = false;
    float preparedVelocity = 0.0f;
    std::vector<float> velocitiesSeen;
    std::vector<float> baumgartes;
};

struct ResultLog : ktContactListener {
    void add(const ktContactPoint&) override {}
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint&) override {}
    void result(const ktContactResult& r) override { results.push_back(r); }

    std::vector<ktContactResult> results;
};

struct DampingCase {
    float damping;
    float factor;
};

class Damping : public ::testing::TestWithParam<DampingCase> {};

// The expected factor is 1 - dt * damping, clamped to the range 0 to 1. Damping 2 leaves 1 - 2/60,
// about 0.967; damping 120 would give -1 and reverse the motion, so it becomes 0.
TEST_P(Damping, ScalesBothVelocitiesByTheClampedFactor) {
    auto body = movingBody({6.0f, 0.0f}, 3.0f);
    body->linearDamping = GetParam().damping;
    body->angularDamping = GetParam().damping;
    solveBodies({body.get()});
    EXPECT_FLOAT_EQ(body->linearVelocity.x, 6.0f * GetParam().factor);
    EXPECT_FLOAT_EQ(body->angularVelocity, 3.0f * GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(Cases, Damping,
                         ::testing::Values(DampingCase{0.0f, 1.0f}, DampingCase{2.0f, 1.0f - 2.0f / 60.0f},
                                           DampingCase{120.0f, 0.0f}, DampingCase{500.0f, 0.0f}));

struct ClampCase {
    ktVec2 velocity;
    float angularVelocity;
    ktVec2 clampedVelocity;
    float clampedAngularVelocity;
};

class SpeedLimits : public ::testing::TestWithParam<ClampCase> {};

// The cases put the limits at 200 for linear and 250 for angular speed. (-180, 240) has length
// 300, so both components shrink by 2/3 to (-120, 160); clamping each axis alone would leave -180
// as it was. (120, 160) is exactly at the limit and must come out unchanged.
TEST_P(SpeedLimits, KeepDirectionAndCapTheMagnitude) {
    const ClampCase& c = GetParam();
    auto body = movingBody(c.velocity, c.angularVelocity);
    solveBodies({body.get()});
    EXPECT_FLOAT_EQ(body->linearVelocity.x, c.clampedVelocity.x);
    EXPECT_FLOAT_EQ(body->linearVelocity.y, c.clampedVelocity.y);
    EXPECT_FLOAT_EQ(body->angularVelocity, c.clampedAngularVelocity);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedLimits,
                         ::testing::Values(ClampCase{{300.0f, 0.0f}, -400.0f, {200.0f, 0.0f}, -250.0f},
                                           ClampCase{{0.0f, -300.0f}, 400.0f, {0.0f, -200.0f}, 250.0f},
                                           ClampCase{{-180.0f, 240.0f}, 0.0f, {-120.0f, 160.0f}, 0.0f},
                                           ClampCase{{120.0f, 160.0f}, 249.0f, {120.0f, 160.0f}, 249.0f}));

// The new velocity, not the old one, moves the body. Force 4 on mass 2 adds 2/60, so the x speed
// goes from 1 to about 1.0333 and x becomes about 0.01722, where the old velocity would give
// 0.01667.
TEST(Island, IntegratesForcesThenPositionsSemiImplicitly) {
    auto body = movingBody({1.0f, 0.0f}, 0.5f);
    body->force = {4.0f, 0.0f};
    body->torque = 1.0f;
    const ktVec2 gravity(0.0f, -10.0f);
    solveBodies({body.get()}, gravity);

    // mass 2, inertia 0.5
    ktVec2 velocity(1.0f + dt * 2.0f, dt * -10.0f);
    float angularVelocity = 0.5f + dt * 2.0f * 1.0f;
    EXPECT_FLOAT_EQ(body->linearVelocity.x, velocity.x);
    EXPECT_FLOAT_EQ(body->linearVelocity.y, velocity.y);
    EXPECT_FLOAT_EQ(body->angularVelocity, angularVelocity);
    EXPECT_EQ(body->force, ktVec2());
    EXPECT_EQ(body->torque, 0.0f);
    EXPECT_EQ(body->sweep.startCenter, ktVec2());
    EXPECT_FLOAT_EQ(body->sweep.center.x, dt * velocity.x);
    EXPECT_FLOAT_EQ(body->sweep.center.y, dt * velocity.y);
    EXPECT_FLOAT_EQ(body->sweep.angle, dt * angularVelocity);
    EXPECT_EQ(body->sweep.startTime, 1.0f);
    EXPECT_EQ(body->transform.position, body->sweep.center);
}

// Gravity is added as an acceleration, while a force acts through the inverse mass. That is zero
// here, so a push of 100 does nothing and the fall is unaffected.
TEST(Island, GravityMovesABodyWithInertiaButNoMass) {
    auto body = Rig::makeBody({{0.0f, 0.0f}, 0.0f, 1.0f});
    body->force = {100.0f, 0.0f};
    solveBodies({body.get()}, {0.0f, -10.0f});
    EXPECT_EQ(body->linearVelocity.x, 0.0f);
    EXPECT_FLOAT_EQ(body->linearVelocity.y, -10.0f * dt);
}

// The force is still there afterwards: a static body is also left out when the forces of moving
// bodies are cleared.
TEST(Island, StaticBodiesAreNeitherIntegratedNorMoved) {
    auto still = Rig::makeBody(ground);
    still->force = {5.0f, 5.0f};
    solveBodies({still.get()}, {0.0f, -10.0f});
    EXPECT_EQ(still->linearVelocity, ktVec2());
    EXPECT_EQ(still->force, ktVec2(5.0f, 5.0f));
    EXPECT_EQ(still->sweep.center, ktVec2());
}

// Step index (1-based) at which 1/60 s steps first add up to the time to sleep.
int stepsToSleep() {
    // Summed in float step by step, as a body's sleep time is, because a division could round to a
    // different step and break the exact comparison in the sleep test.
    float t = 0.0f;
    int steps = 0;
    while (t < timeToSleep) {
        t += dt;
        ++steps;
    }
    return steps;
}

struct SleepCase {
    const char* name;
    bool secondMayNotSleep;
    bool islandAllowsSleep;
    float secondAngularVelocity;
    bool sleeps;
};

class Sleep : public ::testing::TestWithParam<SleepCase> {};

// One restless body keeps the others awake: a cleared sleep flag or a turn of 0.02 on the second
// also stops the first from sleeping. The static floor holds nobody up and falls asleep with the
// rest.
TEST_P(Sleep, TakesTheWholeIslandAfterHalfASecondOfRest) {
    const SleepCase& c = GetParam();
    auto floor = Rig::makeBody(ground);
    auto first = movingBody();
    auto second = movingBody({}, c.secondAngularVelocity);
    if (c.secondMayNotSleep) {
        second->flags &= ~static_cast<uint32_t>(ktBody::allowSleepFlag);
    }
    ktIsland island(3, 0, 0, nullptr);
    int asleepAt = 0;
    // Twice the expected time, so that a case meant to stay awake is watched well past the step
    // where sleep would have come.
    for (int step = 1; step <= 2 * stepsToSleep() && asleepAt == 0; ++step) {
        // Without this the island would still be full from the last step and would refuse all
        // three bodies. The time at rest survives because it is kept on the bodies.
        island.clear();
        for (ktBody* b : {floor.get(), first.get(), second.get()}) {
            island.addBody(b);
        }
        island.solve(makeStep(), {}, c.islandAllowsSleep);
        if (first->isSleeping()) {
            asleepAt = step;
        }
    }

    if (c.sleeps) {
        EXPECT_EQ(asleepAt, stepsToSleep());
        EXPECT_TRUE(second->isSleeping());
        EXPECT_TRUE(floor->isSleeping());
    } else {
        EXPECT_EQ(asleepAt, 0);
        EXPECT_FALSE(second->isSleeping());
    }
    if (!c.islandAllowsSleep) {
        EXPECT_EQ(first->sleepTime, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Sleep,
                         ::testing::Values(SleepCase{"allResting", false, true, 0.0f, true},
                                           SleepCase{"oneMayNotSleep", true, true, 0.0f, false},
                                           SleepCase{"sleepOff", false, false, 0.0f, false},
                                           SleepCase{"slowTurnIsNotRest", false, true, 0.02f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Island, SleepZeroesVelocitiesButKeepsSleepTimes) {
    auto body = movingBody({0.005f, 0.0f});
    body->sleepTime = 0.49f;
    solveBodies({body.get()});
    ASSERT_TRUE(body->isSleeping());
    EXPECT_EQ(body->linearVelocity, ktVec2());
    EXPECT_FLOAT_EQ(body->sleepTime, 0.49f + dt);
}

// A box sunk 0.1 into static ground and at rest: velocity passes leave it still, position passes lift it.
TEST(Island, IterationCountsGateVelocityAndPositionWork) {
    struct Case {
        int positionIterations;
        bool lifted;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.positionIterations);
        Rig rig(ground, {{0.0f, 1.0f}, 1.0f});
        rig.addPoint({0.0f, 0.0f}, -0.1f);
        ktIsland island(2, 1, 0, nullptr);
        island.addBody(rig.body1.get());
        island.addBody(rig.body2.get());
        island.addContact(&rig.contact);
        island.solve(makeStep(3, c.positionIterations), {}, false);
        // The lift changes the pose only; if it fed into the velocity, the box would keep rising
        // after the overlap was gone.
        EXPECT_EQ(rig.body2->linearVelocity, ktVec2());
        EXPECT_EQ(rig.body2->sweep.center.y > 1.0f, c.lifted);
    }
}

// Joints are prepared after the contacts have been warm started.
TEST(Island, WithoutVelocityIterationsOnlyWarmStartingMovesBodies) {
    // The stored impulse of 1 on mass 2 adds 0.5 upward, taking the speed from -3 to -2.5. With no
    // velocity passes, nothing removes the rest of the approach speed.
    Rig rig(ground, {{0.0f, 1.0f}, 2.0f});
    rig.body2->linearVelocity = {0.0f, -3.0f};
    rig.addPoint({0.0f, 0.0f}, -0.001f, 1.0f);
    ProbeJoint joint(rig.body1.get(), rig.body2.get(), true);
    ktIsland island(2, 1, 1, nullptr);
    island.addBody(rig.body1.get());
    island.addBody(rig.body2.get());
    island.addContact(&rig.contact);
    island.addJoint(&joint);
    island.solve(makeStep(0, 0), {}, false);
    EXPECT_FLOAT_EQ(joint.preparedVelocity, -3.0f + 0.5f);
    EXPECT_FLOAT_EQ(rig.body2->linearVelocity.y, -3.0f + 0.5f);
    EXPECT_EQ(rig.contact.manifold.points[0].normalImpulse, 1.0f);  // stored back unchanged
}

struct LoopCase {
    const char* name;
    bool timeOfImpact;
    bool jointOkay;
    std::vector<float> baumgartes;  // one per position pass the joint saw
};

class PositionLoop : public ::testing::TestWithParam<LoopCase> {};

// With no contacts the contact pass always succeeds, so only the first joint can keep the loop going, and
// only in the regular solve. The second joint, always content, is asked on every pass all the same.
TEST_P(PositionLoop, StopsOnSuccessOfWhatTheSolveWaitsFor) {
    const LoopCase& c = GetParam();
    auto a = movingBody();
    auto b = movingBody();
    ProbeJoint joint(a.get(), b.get(), c.jointOkay);
    ProbeJoint content(a.get(), b.get(), true);
    ktIsland island(2, 0, 2, nullptr);
    island.addBody(a.get());
    island.addBody(b.get());
    island.addJoint(&joint);
    island.addJoint(&content);
    // With four position passes allowed, four entries mean that the loop ran out and one means
    // that it stopped early.
    ktTimeStep step = makeStep(2, 4);
    // Switched off so that a probe that sees it on must have got it from the sub-step itself.
    step.warmStarting = false;
    if (c.timeOfImpact) {
        island.solveTimeOfImpact(step);
    } else {
        island.solve(step, {}, false);
    }
    EXPECT_EQ(joint.baumgartes, c.baumgartes);
    EXPECT_EQ(content.baumgartes, c.baumgartes);
    EXPECT_EQ(joint.velocitiesSeen.size(), 2u);
    EXPECT_EQ(joint.preparedWarm, c.timeOfImpact);  // a sub-step always hands joints warm starting
}

// The regular solve hands joints a factor of 0.2, the sub-step 0. A failing joint uses up all four
// passes in the first; in the second it is asked once, and its answer does not prolong the loop.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionLoop,
    ::testing::Values(LoopCase{"regularJointDone", false, true, {0.2f}},
                      LoopCase{"regularJointFailing", false, false, {0.2f, 0.2f, 0.2f, 0.2f}},
                      LoopCase{"subStepJointDone", true, true, {0.0f}},
                      LoopCase{"subStepJointFailing", true, false, {0.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// A body landing on static ground with a joint that watches it: the regular solve runs joints before
// the contacts in each velocity iteration, the sub-step after them.
TEST(Island, JointsAndContactsTakeTurnsInOppositeOrders) {
    // A single iteration gives a single reading: the full -0.5 if the joint runs before the
    // contact, zero if the contact has already stopped the body.
    for (bool timeOfImpact : {false, true}) {
        SCOPED_TRACE(timeOfImpact);
        Rig rig(ground, {{0.0f, 1.0f}, 1.0f});
        rig.body2->linearVelocity = {0.0f, -0.5f};
        rig.addPoint({0.0f, 0.0f}, -0.001f);
        ProbeJoint joint(rig.body1.get(), rig.body2.get(), true);
        ktIsland island(2, 1, 1, nullptr);
        island.addBody(rig.body1.get());
        island.addBody(rig.body2.get());
        island.addContact(&rig.contact);
        island.addJoint(&joint);
        if (timeOfImpact) {
            island.solveTimeOfImpact(makeStep(1, 1));
        } else {
            island.solve(makeStep(1, 1), {}, false);
        }
        ASSERT_EQ(joint.velocitiesSeen.size(), 1u);
        EXPECT_NEAR(joint.velocitiesSeen[0], timeOfImpact ? 0.0f : -0.5f, 1e-6f);
    }
}

// Stopping mass 1 at speed 2 takes an impulse of about 2, so finding the old 0.25 on the point
// shows that the solved value was not written back. Likewise the force of 50 would have been
// cleared had it been integrated.
TEST(Island, TimeOfImpactSubStepNeitherIntegratesForcesNorStoresImpulses) {
    Rig rig(ground, {{0.0f, 1.0f}, 1.0f});
    rig.body2->linearVelocity = {0.0f, -2.0f};
    rig.body2->force = {0.0f, 50.0f};
    rig.addPoint({0.0f, 0.0f}, -0.001f, 0.25f);
    ktIsland island(2, 1, 0, nullptr);
    island.addBody(rig.body1.get());
    island.addBody(rig.body2.get());
    island.addContact(&rig.contact);
    island.solveTimeOfImpact(makeStep(3, 1));
    EXPECT_NEAR(rig.body2->linearVelocity.y, 0.0f, 1e-6f);
    EXPECT_EQ(rig.body2->force, ktVec2(0.0f, 50.0f));
    EXPECT_EQ(rig.contact.manifold.points[0].normalImpulse, 0.25f);
    EXPECT_FALSE(rig.body2->isSleeping());
}

// Bodies, contacts and joints each have their own limit. Duplicates are not detected: the same
// contact added twice takes both places.
TEST(Island, FullIslandRefusesFurtherMembers) {
    auto a = movingBody();
    auto b = movingBody();
    Rig rig(ground, {{0.0f, 1.0f}, 1.0f});
    ProbeJoint joint(a.get(), b.get(), true);
    ktIsland island(1, 2, 1, nullptr);

    EXPECT_TRUE(island.addBody(a.get()));
    EXPECT_FALSE(island.addBody(b.get()));
    EXPECT_TRUE(island.addContact(&rig.contact));
    EXPECT_TRUE(island.addContact(&rig.contact));
    EXPECT_FALSE(island.addContact(&rig.contact));
    EXPECT_TRUE(island.addJoint(&joint));
    EXPECT_FALSE(island.addJoint(&joint));
    EXPECT_EQ(island.bodyCount, 1);
    EXPECT_EQ(island.contactCount, 2);
    EXPECT_EQ(island.jointCount, 1);

    // Clearing frees the places but keeps the capacity. The second body was refused before, so its
    // index 0 comes from the call below.
    island.clear();
    EXPECT_TRUE(island.addBody(b.get()));
    EXPECT_EQ(b->islandIndex, 0);
}

// Two points at one spot give the solver only one independent condition, so the second keeps the
// normal impulse of 7 it was set up with. It must still be reported, with its own id.
TEST(Island, ReportsEveryManifoldPointWithItsSolvedImpulses) {
    Rig rig(ground, {{0.0f, 0.5f}, 1.0f, 1.0f / 6.0f});
    rig.body2->linearVelocity = {0.5f, -1.0f};
    rig.addPoint({0.2f, 0.0f}, -0.001f);
    rig.addPoint({0.2f, 0.0f}, -0.001f, 7.0f, 3.0f);  // redundant: solved as one point
    rig.contact.manifold.points[1].id.key = 5;
    ResultLog log;
    ktIsland island(2, 1, 0, &log);
    island.addBody(rig.body1.get());
    island.addBody(rig.body2.get());
    island.addContact(&rig.contact);
    island.solve(makeStep(), {}, false);

    ASSERT_EQ(log.results.size(), 2u);
    // The constraints are still held by the island after the solve. The comparison is exact
    // because the report passes these numbers on without computing them anew.
    const ktContactConstraint& constraint = island.contactSolver->constraints[0];
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const ktContactResult& r = log.results[static_cast<size_t>(j)];
        EXPECT_EQ(r.shape1, rig.shape1.get());
        EXPECT_EQ(r.shape2, rig.shape2.get());
        EXPECT_EQ(r.normal, ktVec2(0.0f, 1.0f));
        EXPECT_EQ(r.position, rig.body1->worldPoint(rig.contact.manifold.points[j].localAnchor1));
        EXPECT_EQ(r.normalImpulse, constraint.points[j].normalImpulse);
        EXPECT_EQ(r.tangentImpulse, constraint.points[j].tangentImpulse);
    }
    EXPECT_GT(log.results[0].normalImpulse, 0.0f);
    EXPECT_EQ(log.results[1].normalImpulse, 7.0f);
    EXPECT_EQ(log.results[1].id.key, 5);
}

}  // namespace
