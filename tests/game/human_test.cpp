/*
 * Feeds key events straight into the match's Human and reads the result from its flags, the ship's
 * body and the melee lists, with no window in between. A key handler changes state at once, while
 * motion appears after steerAndStep and the refreshed ship state after updateShips. Tests that
 * stop before a step can therefore read the raw force and torque a key left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "matchFixture.h"
#include "starjoust/ai/ai.h"
#include "starjoust/ai/human.h"
#include "starjoust/platform/window.h"
#include "starjoust/ships/ship.h"

using namespace starjoust;
namespace key = starjoust::platform;

namespace {

class HumanTest : public MatchTest {
protected:
    // Both members are set from melee, which the base class has already built by then. They refer
    // into the match and own nothing.
    Human& human = *melee.human;
    ktBody* body = melee.humanShip->body;
};

}  // namespace

TEST_F(HumanTest, ThrustKeyFollowsPressAndRelease) {
    human.onKey(key::keyUp, key::release);
    EXPECT_FALSE(human.thrustOn) << "a release without a press";
    human.onKey(key::keyUp, key::press);
    EXPECT_TRUE(human.thrustOn);
    human.onKey(key::keyUp, 2);
    EXPECT_FALSE(human.thrustOn) << "any action but a press reads as a release";
    EXPECT_EQ(body->force, ktVec2(0.0f, 0.0f)) << "thrust is left to the frame loop";
}

TEST_F(HumanTest, TurnKeysKickOnPressAndStopOnRelease) {
    struct Case {
        int key;
        float torque;
    };
    const Case cases[] = {{key::keyLeft, 2500.0f}, {key::keyRight, -2500.0f}};
    for (const Case& c : cases) {
        body->torque = 0.0f;
        human.onKey(c.key, key::press);
        EXPECT_NEAR(body->torque, c.torque, 1e-2f);
        // No step has run, so the spin is set by hand; without it the zero expected after the
        // release would prove nothing.
        body->angularVelocity = 1.7f;
        human.onKey(c.key, key::release);
        EXPECT_EQ(body->angularVelocity, 0.0f);
        EXPECT_NEAR(body->torque, c.torque, 1e-2f) << "a release adds nothing";
    }
}

TEST_F(HumanTest, HeldTurnKeyGivesOneSteadySpin) {
    human.onKey(key::keyLeft, key::press);
    melee.steerAndStep();
    const float spin = body->angularVelocity;
    // The step turns torque into spin as dt * torque / inertia. With an inertia of about 25.95
    // that is 2500 / 60 / 25.95, or about 1.61, which is under the limit of 2 and so passes
    // updateShips unclamped.
    EXPECT_NEAR(spin, melee.timeStep * 2500.0f / body->inertia, 1e-4f);
    melee.updateShips();
    melee.steerAndStep();
    EXPECT_NEAR(body->angularVelocity, spin, 1e-6f) << "one kick only";
    human.onKey(key::keyLeft, key::release);
    EXPECT_EQ(body->angularVelocity, 0.0f);
}

TEST_F(HumanTest, QuitKeySetsQuitOnPressOnly) {
    human.onKey(key::keyEsc, key::release);
    EXPECT_FALSE(human.quit);
    human.onKey(key::keyEsc, key::press);
    EXPECT_TRUE(human.quit);
    human.onKey(key::keyEsc, key::release);
    EXPECT_TRUE(human.quit);
}

TEST_F(HumanTest, OtherKeysDoNothing) {
    body->angularVelocity = 0.5f;
    for (int k : {key::keyDown, int('A'), int(' '), 0}) {
        for (int action : {key::press, key::release}) {
            human.onKey(k, action);
        }
    }
    // The release is tried alone because a press of this key would remove the computer's ship and
    // spoil the counts below.
    human.onKey(key::keyDel, key::release);
    EXPECT_FALSE(human.thrustOn);
    EXPECT_FALSE(human.quit);
    EXPECT_EQ(body->torque, 0.0f);
    EXPECT_EQ(body->angularVelocity, 0.5f);
    EXPECT_EQ(melee.ships.size(), 15u);
    EXPECT_NE(melee.aiShip, nullptr);
}

TEST_F(HumanTest, DestroyKeyBreaksTheComputerShipOnce) {
    // Kept as a plain address to search the list for; it is not dereferenced after the key press.
    Ship* enemy = melee.aiShip;
    const int bodies = melee.world->bodyCount;
    human.onKey(key::keyDel, key::press);

    EXPECT_EQ(melee.aiShip, nullptr);
    EXPECT_EQ(melee.ai->ship, nullptr);
    EXPECT_EQ(melee.ships.size(), 14u);
    EXPECT_EQ(std::count(melee.ships.begin(), melee.ships.end(), enemy), 0);
    EXPECT_EQ(melee.world->bodyCount, bodies - 1 + 6) << "six debris pieces replace the hull";
    EXPECT_EQ(melee.world->forceGenerators().size(), 1u) << "its attractor went with its body";
    int debris = 0;
    // New bodies go to the head of the world's list, so the first six entries are the debris. The
    // loop stops by count, before it reaches the older bodies.
    for (const ktBody* b = melee.world->bodyList; debris < 6; b = b->next, ++debris) {
        EXPECT_EQ(b->mass, 5.0f);
    }

    // With aiShip already null, a second press has to leave both counts as they were.
    human.onKey(key::keyDel, key::press);
    EXPECT_EQ(melee.world->bodyCount, bodies - 1 + 6);
    EXPECT_EQ(melee.ships.size(), 14u);

    // The match goes on without the opponent.
    melee.steerAndStep();
    melee.updateShips();
    EXPECT_EQ(melee.humanShip->state.position, melee.humanShip->body->position());
}
