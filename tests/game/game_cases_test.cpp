#include <gtest/gtest.h>

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "matchFixture.h"
#include "probe.h"
#include "starjoust/ai/ai.h"
#include "starjoust/ai/human.h"
#include "starjoust/ai/steer.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/platform/window.h"
#include "starjoust/ships/asteroids.h"
#include "starjoust/ships/planet.h"

using namespace starjoust;
namespace key = starjoust::platform;

namespace {

using GameCaseLoop = MatchTest;
using GameCaseSetUp = MatchTest;

constexpr float kick = 4500.0f;  // the probe's turn torque

}  // namespace

TEST_F(GameCaseLoop, PassInWhichQuitIsPressedStillAddsTheHeldThrust) {
    Human& human = *melee.human;
    human.onKey(key::keyUp, key::press);
    melee.steerAndStep();
    human.onKey(key::keyEsc, key::press);  // arrives while the frame is drawn
    melee.updateShips();

    EXPECT_TRUE(human.quit);
    const ktBody* body = melee.humanShip->body;
    const ktVec2 nose = mul(ktMat2x2::fromAngle(body->angle()), ktVec2(500.0f, 0.0f));
    EXPECT_NEAR(body->force.x, nose.x, 1e-3f);
    EXPECT_NEAR(body->force.y, nose.y, 1e-3f);
}

TEST_F(GameCaseSetUp, InitWorldListsOnlyTheAsteroids) {
    // A second set-up on an emptied list shows what the set-up itself puts there: the planet and the
    // ships are entered by the constructor afterwards.
    melee.ships.clear();
    melee.initWorld();
    ASSERT_EQ(melee.ships.size(), 12u);
    for (Ship* listed : melee.ships) {
        EXPECT_NE(dynamic_cast<Asteroid*>(listed), nullptr);
    }
    EXPECT_EQ(melee.world->bodyCount, 16) << "15 game bodies and the ground body";
}

TEST(GameCaseField, AsteroidDrawnAtTheCentreStartsAtRestInsideThePlanet) {
    ktWorld world(arena(), ktVec2(0.0f, 0.0f), false);
    Planet planet(&world);
    seedRandom(1102u);  // the first two draws are 100 modulo 201: x = y = 0
    Asteroid rock(&world);
    EXPECT_EQ(rock.body->position(), ktVec2(0.0f, 0.0f));
    EXPECT_EQ(rock.body->linearVelocity, ktVec2(0.0f, 0.0f));

    // The first step commits the new pair, the second evaluates it.
    world.step(1.0f / 60.0f, 3, 1);
    world.step(1.0f / 60.0f, 3, 1);
    int touching = 0;
    for (const ktContactEdge* edge = rock.body->contactList; edge != nullptr; edge = edge->next) {
        if (edge->other == planet.body && edge->contact->manifoldCount > 0) {
            ++touching;
        }
    }
    EXPECT_EQ(touching, 2) << "both lobes lie inside the planet";
    EXPECT_EQ(planet.body->position(), ktVec2(0.0f, 0.0f));
}

TEST(GameCaseOpponent, PursuitAimsAtThePredictedEnemyAndThrustsOnlyBeyondTwo) {
    struct Case {
        ktVec2 enemyAt;
        ktVec2 enemyVelocity;
        float torque;
        bool thrust;
    };
    // The opponent is at rest, so the prediction is capped at 0.1 s of the enemy's motion.
    const Case cases[] = {
        {{10.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, true},
        {{10.0f, 0.0f}, {0.0f, 50.0f}, kick, true},    // aims at (10, 5): 26.6 degrees left
        {{10.0f, 0.0f}, {0.0f, -50.0f}, -kick, true},  // (10, -5): right
        {{10.0f, 0.0f}, {0.0f, 150.0f}, kick, false},  // (10, 15): 56.3 degrees, turn only
        {{2.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, false},     // dead ahead, exactly 2 away
        {{2.1f, 0.0f}, {0.0f, 0.0f}, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enemyAt.x);
        SCOPED_TRACE(c.enemyVelocity.y);
        ktWorld world(arena(), ktVec2(0.0f, 0.0f), false);
        Probe self(&world, ktVec2(0.0f, 0.0f));
        Probe enemy(&world, c.enemyAt, c.enemyVelocity);
        ShipList ships{&self, &enemy};
        AI ai(&self, &ships);
        ai.update(&enemy);
        EXPECT_EQ(self.body->torque, c.torque);
        EXPECT_EQ(self.body->force, c.thrust ? ktVec2(500.0f, 0.0f) : ktVec2(0.0f, 0.0f));
        EXPECT_FALSE(ai.avoidingLeft || ai.avoidingRight) << "the enemy is no collision course";
    }
}

TEST(GameCaseSteer, CandidatesBeyondTheLookAheadRankByTheirTrueApproachTime) {
    struct Case {
        float start;  // on the x axis, moving toward the steered ship
        float speed;
        bool secondWins;
        ktVec2 separation;
    };
    // The first candidate is closest after 20 s and 50 away at the 10 s look-ahead.
    const Case cases[] = {
        {75.0f, 5.0f, true, {25.0f, 0.0f}},    // closest after 15 s: sooner, and 25 away at 10 s
        {60.0f, 2.0f, false, {50.0f, 0.0f}},   // 40 away at 10 s, but closest only after 30 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ktWorld world(arena(), ktVec2(0.0f, 0.0f), false);
        Probe self(&world, ktVec2(0.0f, 0.0f));
        self.state.radius = 1.0f;
        Probe first(&world, ktVec2(100.0f, 0.0f), ktVec2(-5.0f, 0.0f));
        Probe second(&world, ktVec2(c.start, 0.0f), ktVec2(-c.speed, 0.0f));
        first.state.radius = 60.0f;
        second.state.radius = 60.0f;
        ShipList ships{&self, &first, &second};

        Steer steer(&self, &ships);
        steer.syncWithShip();
        Threat threat;
        steer.findThreat(10.0f, threat);
        EXPECT_EQ(threat.ship, c.secondWins ? &second : &first);
        EXPECT_EQ(threat.separation, c.separation);
        EXPECT_EQ(threat.steering, c.separation);
    }
}
