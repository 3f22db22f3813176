#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/ktIsland.h"
#include "tests/engine/contact_rig.h"
#include "tests/engine/test_scene.h"

using testscene::addCircle;
using testscene::Scene;

namespace {

constexpr float dt = 1.0f / 60.0f;

// Records what the solvers hand a joint; constrains nothing.
struct StepProbe : ktJoint {
    explicit StepProbe(const ktJointDef& def) : ktJoint(def) {}

    ktVec2 getWorldAnchor1() const override { return {}; }
    ktVec2 getWorldAnchor2() const override { return {}; }
    ktVec2 getConstraintForce(float) const override { return {}; }
    float getConstraintTorque(float) const override { return 0.0f; }
    void prepareConstraints(ktTimeStep step) override { dtRatios.push_back(step.dtRatio); }
    void solveVelocityPass(ktTimeStep) override {}
    bool solvePositionPass(float baumgarte) override {
        baumgartes.push_back(baumgarte);
        return true;
    }

    std::vector<float> dtRatios;
    std::vector<float> baumgartes;
};

ktJointDef jointDef(ktBody* a, ktBody* b) {
    ktJointDef def;
    def.body1 = a;
    def.body2 = b;
    def.collideConnected = true;
    return def;
}

// Links the probe into the world and both bodies as createJoint would; the world deletes it.
StepProbe* attachProbe(ktWorld& world, ktBody* a, ktBody* b) {
    auto* probe = new StepProbe(jointDef(a, b));
    probe->next = world.jointList;
    if (world.jointList != nullptr) {
        world.jointList->prev = probe;
    }
    world.jointList = probe;
    ++world.jointCount;
    testscene::linkEdge(probe->edge1, probe, a, b);
    testscene::linkEdge(probe->edge2, probe, b, a);
    return probe;
}

// Steps of length dt that take a rest time of `from` up to the time to sleep, summed as a body does.
int stepsUntilSleep(float from) {
    int steps = 0;
    for (float t = from; t < timeToSleep; t += dt) {
        ++steps;
    }
    return steps;
}

// ---- World ----

// dtRatio = the previous step's 1/dt times this dt: 0 on the first step and after a step of length 0 (which
// solves nothing, so the joint is not prepared in it).
TEST(DynamicsCaseWorld, JointsReceiveTheRatioOfThisStepToThePreviousOne) {
    struct Case {
        const char* name;
        std::vector<float> steps;
        std::vector<float> ratios;
    };
    const Case cases[] = {
        {"sameLength", {dt, dt, dt}, {0.0f, 1.0f, 1.0f}},
        {"halved", {dt, dt / 2.0f}, {0.0f, 0.5f}},
        {"doubled", {dt / 2.0f, dt}, {0.0f, 2.0f}},
        {"afterZero", {dt, 0.0f, dt}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        StepProbe* probe =
            attachProbe(scene.world, scene.dynamicBody({0.0f, 0.0f}), scene.dynamicBody({5.0f, 0.0f}));
        for (float length : c.steps) {
            scene.world.step(length, 3, 1);
        }
        ASSERT_EQ(probe->dtRatios.size(), c.ratios.size());
        for (size_t k = 0; k < c.ratios.size(); ++k) {
            EXPECT_FLOAT_EQ(probe->dtRatios[k], c.ratios[k]) << "step " << k;
        }
    }
}

// ---- Body ----

TEST(DynamicsCaseBody, DestroyingAMiddleShapeRelinksItsNeighbours) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    ktShape* tail = addCircle(body, 0.5f, 1.0f, {-2.0f, 0.0f});
    ktShape* middle = addCircle(body, 0.5f, 1.0f, {0.0f, 0.0f});
    ktShape* head = addCircle(body, 0.5f, 1.0f, {2.0f, 0.0f});
    ASSERT_EQ(head->next, middle);

    body->destroyShape(middle);
    EXPECT_EQ(body->shapeList, head);
    EXPECT_EQ(head->next, tail);
    EXPECT_EQ(tail->next, nullptr);
    EXPECT_EQ(body->shapeCount, 2);
    EXPECT_EQ(body->shapeCount, testscene::listLength(body->shapeList));
    EXPECT_EQ(scene.world.proxyCount(), 2);
}

TEST(DynamicsCaseBody, MassFromNoShapesMakesTheBodyStatic) {
    Scene scene;
    ktBody* body = scene.dynamicBody({0.0f, 0.0f});
    ASSERT_FALSE(body->isStatic);
    body->setMassFromShapes();
    EXPECT_TRUE(body->isStatic);
    EXPECT_EQ(body->mass, 0.0f);
    EXPECT_EQ(body->inverseMass, 0.0f);
    EXPECT_EQ(body->inverseInertia, 0.0f);
}

// ---- Island: sleeping ----

// Two bodies at rest, one of which has already rested for 0.3 s. Joined, they sleep together once the
// newcomer has rested for 0.5 s too; apart, each sleeps on its own schedule.
TEST(DynamicsCaseIsland, SleepWaitsForTheLastBodyOfTheIslandToRest) {
    for (bool joined : {true, false}) {
        SCOPED_TRACE(joined);
        Scene scene;
        ktBody* veteran = scene.dynamicBody({0.0f, 0.0f});
        ktBody* newcomer = scene.dynamicBody({5.0f, 0.0f});
        veteran->sleepTime = 0.3f;
        if (joined) {
            testscene::attachJoint(scene.world, veteran, newcomer, true);
        }
        int veteranAsleep = 0;
        int newcomerAsleep = 0;
        for (int step = 1; step <= 40; ++step) {
            scene.world.step(dt, 3, 1);
            if (veteranAsleep == 0 && veteran->isSleeping()) {
                veteranAsleep = step;
            }
            if (newcomerAsleep == 0 && newcomer->isSleeping()) {
                newcomerAsleep = step;
            }
        }
        EXPECT_EQ(newcomerAsleep, stepsUntilSleep(0.0f));
        EXPECT_EQ(veteranAsleep, joined ? stepsUntilSleep(0.0f) : stepsUntilSleep(0.3f));
    }
}

// With sleeping off in the world the rest times are neither advanced nor reset, whether the body rests or moves.
TEST(DynamicsCaseIsland, SleepOffInTheWorldLeavesRestTimesAlone) {
    for (float speed : {0.0f, 1.0f}) {
        SCOPED_TRACE(speed);
        Scene scene;
        scene.world.setAllowSleep(false);
        ktBody* body = scene.dynamicBody({0.0f, 0.0f});
        body->sleepTime = 0.3f;
        body->linearVelocity = {speed, 0.0f};
        for (int step = 0; step < 40; ++step) {
            scene.world.step(dt, 3, 1);
        }
        EXPECT_FALSE(body->isSleeping());
        EXPECT_EQ(body->sleepTime, 0.3f);
    }
}

// ---- Island: position loop ----

// A box sunk 1 into static ground cannot be lifted within tolerance by a few passes of at most 0.04 each; one
// sunk 0.001 is within tolerance at once. The joint is always content, so the contacts decide how many
// passes run, in the regular solve and in a sub-step alike.
TEST(DynamicsCaseIsland, PositionPassesRunUntilTheContactsAreWithinTolerance) {
    struct Case {
        const char* name;
        bool timeOfImpact;
        float separation;
        std::vector<float> baumgartes;  // one per position pass the joint saw
    };
    const Case cases[] = {
        {"regularDeep", false, -1.0f, {0.2f, 0.2f, 0.2f, 0.2f}},
        {"regularShallow", false, -0.001f, {0.2f}},
        {"subStepDeep", true, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"subStepShallow", true, -0.001f, {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contactrig::Rig rig(contactrig::ground, {{0.0f, 1.0f}, 1.0f});
        rig.addPoint({0.0f, 0.0f}, c.separation);
        StepProbe probe(jointDef(rig.body1.get(), rig.body2.get()));
        ktIsland island(2, 1, 1, nullptr);
        island.addBody(rig.body1.get());
        island.addBody(rig.body2.get());
        island.addContact(&rig.contact);
        island.addJoint(&probe);
        ktTimeStep step;
        step.dt = dt;
        step.invDt = 1.0f / dt;
        step.velocityIterations = 1;
        step.positionIterations = 4;
        if (c.timeOfImpact) {
            island.solveTimeOfImpact(step);
        } else {
            island.solve(step, {}, false);
        }
        EXPECT_EQ(probe.baumgartes, c.baumgartes);
    }
}

// ---- Contact solver ----

// Without restitution a landing contact gets no bias, whatever the approach speed: one pass stops the approach
// exactly, with a normal impulse that only pushes and friction bounded by friction times that impulse.
TEST(DynamicsCaseSolver, ContactWithoutRestitutionStopsTheApproachWithoutBounce) {
    for (float approach : {0.5f, 5.0f, 50.0f}) {
        SCOPED_TRACE(approach);
        contactrig::Rig rig(contactrig::ground, {{0.0f, 1.0f}, 2.0f}, 0.5f, 0.0f);
        rig.body2->linearVelocity = {3.0f, -approach};
        rig.addPoint({0.0f, 0.0f}, -0.002f);
        auto solver = rig.solver();
        const ktContactConstraintPoint& p = solver->constraints[0].points[0];
        EXPECT_EQ(p.velocityBias, 0.0f);
        solver->solveVelocityPass();
        EXPECT_NEAR(p.normalImpulse, 2.0f * approach, 1e-4f * approach);
        EXPECT_LE(std::fabs(p.tangentImpulse), 0.5f * p.normalImpulse);
        EXPECT_NEAR(rig.body2->linearVelocity.y, 0.0f, 1e-5f * approach);
    }
}

// A block matrix that is not positive definite (k11 = k22 = 1, k12 = -2) leaves a two-point system that none
// of the four cases solves: the carried impulses and the velocities stay as they were.
TEST(DynamicsCaseSolver, BlockSolveWithNoAcceptedCaseChangesNothing) {
    contactrig::Rig rig(contactrig::ground, {{0.0f, 0.5f}, 1.0f, 1.0f / 6.0f});
    rig.body2->linearVelocity = {0.0f, -1.0f};
    rig.addPoint({-0.5f, 0.0f}, -0.001f, 0.3f);
    rig.addPoint({0.5f, 0.0f}, -0.001f, 0.2f);
    auto solver = rig.solver();
    ktContactConstraint& c = solver->constraints[0];
    ASSERT_EQ(c.pointCount, 2);
    // b = (-1, -1) - K (0.3, 0.2) = (-0.9, -0.6): both active gives (-0.7, -0.8); A alone leaves
    // -2 x1 - 0.6 < 0; B alone leaves -2 x2 - 0.9 < 0; none leaves b < 0.
    c.blockMatrix = ktMat2x2({1.0f, -2.0f}, {-2.0f, 1.0f});
    c.blockMass = inverse(c.blockMatrix);

    solver->solveVelocityPass();
    EXPECT_EQ(c.points[0].normalImpulse, 0.3f);
    EXPECT_EQ(c.points[1].normalImpulse, 0.2f);
    EXPECT_EQ(rig.body2->linearVelocity, ktVec2(0.0f, -1.0f));
    EXPECT_EQ(rig.body2->angularVelocity, 0.0f);
}

// ---- Force generators ----

// A sleeping body is not integrated, so the attractor's pull piles up in its force field, step after step,
// without waking it or moving it.
TEST(DynamicsCaseForce, SleepingBodyAccumulatesTheAttractorsPull) {
    Scene scene;
    ktBodyDef def({0.0f, 20.0f}, 0.0f);
    def.allowFreeze = false;
    def.isSleeping = true;
    def.massData.mass = 1.0f;
    def.massData.inertia = 1.0f;
    ktBody* body = scene.world.createBody(def);
    ktAttractor pull(body, {0.0f, 0.0f}, 2.5f, 0.1f, 10.0f);
    scene.world.addForceGenerator(&pull);

    for (int step = 0; step < 3; ++step) {
        scene.world.step(dt, 3, 1);
    }
    EXPECT_TRUE(body->isSleeping());
    EXPECT_FLOAT_EQ(body->force.y, 3.0f * 2.5f * -20.0f);
    EXPECT_EQ(body->force.x, 0.0f);
    EXPECT_EQ(body->position(), ktVec2(0.0f, 20.0f));
    EXPECT_EQ(body->linearVelocity, ktVec2());
}

// ---- Boundary listener ----

struct ViolationCount : ktBoundaryListener {
    void violation(ktBody*) override { ++count; }
    int count = 0;
};

// A body that has left the world is reported on every step: a frozen one until it is destroyed, one that may
// not freeze until it is moved back inside.
TEST(DynamicsCaseBoundary, ViolationsLastUntilTheBodyIsBackInsideOrGone) {
    for (bool allowFreeze : {true, false}) {
        SCOPED_TRACE(allowFreeze);
        Scene scene({0.0f, 0.0f}, 10.0f);
        ViolationCount log;
        scene.world.setBoundaryListener(&log);
        ktBody* runner = scene.body({9.4f, 0.0f}, 0.0f, allowFreeze);
        addCircle(runner, 0.5f);
        runner->setMassFromShapes();
        runner->linearVelocity = {120.0f, 0.0f};
        for (int step = 0; step < 4; ++step) {
            scene.world.step(dt, 3, 1);
        }
        ASSERT_EQ(log.count, 3);
        ASSERT_EQ(runner->isFrozen(), allowFreeze);

        if (allowFreeze) {
            EXPECT_FALSE(runner->setTransform({0.0f, 0.0f}, 0.0f));
            scene.world.step(dt, 3, 1);
            EXPECT_EQ(log.count, 4);
            scene.world.destroyBody(runner);
        } else {
            EXPECT_TRUE(runner->setTransform({0.0f, 0.0f}, 0.0f));
            runner->linearVelocity = {};
        }
        const int reported = log.count;
        for (int step = 0; step < 3; ++step) {
            scene.world.step(dt, 3, 1);
        }
        EXPECT_EQ(log.count, reported);
    }
}

}  // namespace
