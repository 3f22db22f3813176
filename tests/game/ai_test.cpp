/*
 * Tests the steering of the computer opponent by setting up positions by hand, calling update once
 * per simulated frame and reading the force and torque left on the ship's body. The world is never
 * stepped, so nothing moves between updates unless a test moves it. Turning is expected as a
 * single kick remembered in flags, while thrust is repeated on each update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "probe.h"
#include "starjoust/ai/ai.h"

using namespace starjoust;

namespace {

constexpr float degree = std::numbers::pi_v<float> / 180.0f;
constexpr float kick = 4500.0f;  // the probe's turn torque

// The members are built in the order declared, so the world exists before the ships that take its
// address, and the ships before the list and the AI that point to them; destruction runs the other
// way.
class AITest : public ::testing::Test {
protected:
    // Puts the enemy at rest `distance` away, `bearing` from the opponent's nose (+x).
    void placeEnemy(float bearing, float distance) {
        // The opponent starts at the origin with heading 0, so bearings are plain polar angles: 30
        // degrees at distance 10 gives about (8.66, 5). They stay absolute when a test turns the
        // ship.
        enemy.body->setCenterPosition(ktVec2(distance * std::cos(bearing), distance * std::sin(bearing)));
        enemy.updateState();
    }

    // Without a world step the loads of one update would still be there at the next check.
    void clearForces() {
        self.body->force = ktVec2(0.0f, 0.0f);
        self.body->torque = 0.0f;
    }

    ktWorld world{arena(), ktVec2(0.0f, 0.0f), false};
    Probe self{&world, ktVec2(0.0f, 0.0f)};
    Probe enemy{&world, ktVec2(10.0f, 0.0f)};
    ShipList ships{&self, &enemy};
    AI ai{&self, &ships};
};

}  // namespace

TEST_F(AITest, PursuitTurnsTowardTheEnemyAndThrustsWhenAligned) {
    struct Case {
        float bearingDegrees;
        float distance;
        float torque;
        bool thrust;
    };
    // The dead band is 0.05 rad, about 2.9 degrees, so 4 degrees still earns a kick and 2 does
    // not. Thrust needs both a bearing inside 45 degrees and enough distance.
    const Case cases[] = {
        {30.0f, 10.0f, kick, true},    // left: counter-clockwise kick
        {-30.0f, 10.0f, -kick, true},  // right: clockwise kick
        {44.0f, 10.0f, kick, true},    // inside 45 degrees
        {46.0f, 10.0f, kick, false},   // outside 45 degrees: turn only
        {120.0f, 10.0f, kick, false},
        {4.0f, 10.0f, kick, true},   // just outside the dead band
        {2.0f, 10.0f, 0.0f, true},   // inside the dead band: no kick
        {10.0f, 1.5f, kick, false},  // too close to thrust
        {0.0f, 1.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bearingDegrees);
        SCOPED_TRACE(c.distance);
        placeEnemy(c.bearingDegrees * degree, c.distance);
        // The cases share one ship, so a turn remembered from the last case would suppress this
        // one's kick. The spin is set to a nonzero value to make a stop visible.
        self.state.turning = false;
        self.body->angularVelocity = 1.5f;
        clearForces();
        ai.update(&enemy);
        EXPECT_EQ(self.body->torque, c.torque);
        EXPECT_EQ(self.body->force, c.thrust ? ktVec2(500.0f, 0.0f) : ktVec2(0.0f, 0.0f));
        const bool turning = c.torque != 0.0f;
        EXPECT_EQ(self.state.turning, turning);
        EXPECT_EQ(self.body->angularVelocity, turning ? 1.5f : 0.0f) << "the dead band stops the spin";
    }
}

TEST_F(AITest, OneKickPerPursuitTurn) {
    placeEnemy(30.0f * degree, 10.0f);
    ai.update(&enemy);
    EXPECT_EQ(self.body->torque, kick);

    // The enemy is at 30 degrees, so these headings leave 25, 10 and 4 degrees to go, all outside
    // the dead band.
    for (float heading : {5.0f, 20.0f, 26.0f}) {
        clearForces();
        self.body->setAngle(heading * degree);
        ai.update(&enemy);
        EXPECT_EQ(self.body->torque, 0.0f) << "still turning from the first kick at " << heading;
        EXPECT_TRUE(self.state.turning);
    }

    self.body->angularVelocity = 2.0f;
    self.body->setAngle(29.0f * degree);  // within 0.05 rad of the enemy
    ai.update(&enemy);
    EXPECT_EQ(self.body->angularVelocity, 0.0f);
    EXPECT_FALSE(self.state.turning);

    clearForces();
    // The ship still heads 29 degrees, so the enemy is now 69 degrees to its right.
    placeEnemy(-40.0f * degree, 10.0f);
    ai.update(&enemy);
    EXPECT_EQ(self.body->torque, -kick) << "a new manoeuvre gets a new kick";
}

TEST_F(AITest, AvoidanceTurnsAwayOnceAndThrustsEveryFrame) {
    struct Case {
        float miss;  // the threat passes this far to the left (+) or right (-) of the nose
        float torque;
        bool left;
    };
    // The threat's separation handed to the heading rule as a point: ahead-left gives a right turn.
    const Case cases[] = {{1.0f, -kick, false}, {-1.0f, kick, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.miss);
        AI fresh(&self, &ships);
        // Closing 10 units at speed 5, the threat passes after 2 s at a distance of 1, inside the
        // combined radii of 2 set below.
        Probe threat(&world, ktVec2(10.0f, c.miss), ktVec2(-5.0f, 0.0f));
        threat.state.radius = 1.0f;
        self.state.radius = 1.0f;
        ships.push_back(&threat);
        // A distant enemy dead ahead asks for no turn, so any torque comes from avoidance.
        placeEnemy(0.0f, 50.0f);
        // A pursuit turn is left pending to show that avoidance cancels it.
        self.state.turning = true;
        clearForces();

        fresh.update(&enemy);
        EXPECT_EQ(self.body->torque, c.torque);
        EXPECT_EQ(self.body->force, ktVec2(500.0f, 0.0f));
        EXPECT_EQ(fresh.avoidingLeft, c.left);
        EXPECT_EQ(fresh.avoidingRight, !c.left);
        EXPECT_FALSE(self.state.turning);

        clearForces();
        fresh.update(&enemy);
        EXPECT_EQ(self.body->torque, 0.0f) << "one kick per avoidance";
        EXPECT_EQ(self.body->force, ktVec2(500.0f, 0.0f));

        // The list holds a bare pointer to a local, so it has to go before the loop iteration
        // ends.
        ships.pop_back();
        self.body->angularVelocity = 1.2f;
        clearForces();
        fresh.update(&enemy);
        EXPECT_FALSE(fresh.avoidingLeft || fresh.avoidingRight) << "the threat is over";
        EXPECT_EQ(self.body->angularVelocity, 0.0f);
        EXPECT_EQ(self.body->force, ktVec2(500.0f, 0.0f)) << "pursuit of the enemy dead ahead";
    }
}

TEST_F(AITest, DoesNothingWithoutItsShip) {
    // At this bearing a working AI would both kick and thrust, which gives the zeros below their
    // meaning; the odd steering value shows that it is not overwritten.
    placeEnemy(30.0f * degree, 10.0f);
    ai.ship = nullptr;
    ai.steering = ktVec2(7.0f, 8.0f);
    self.body->angularVelocity = 1.0f;
    ai.update(&enemy);
    EXPECT_EQ(self.body->torque, 0.0f);
    EXPECT_EQ(self.body->force, ktVec2(0.0f, 0.0f));
    EXPECT_EQ(self.body->angularVelocity, 1.0f);
    EXPECT_EQ(ai.steering, ktVec2(7.0f, 8.0f));
}
