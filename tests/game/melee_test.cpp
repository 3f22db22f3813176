/*
 * Checks how a match is assembled and what one frame does to it. The fixture's Melee is built from
 * a fixed seed, and the tests compare its ship list with the world's body list, then run the two
 * halves of a frame separately. steerAndStep turns the gathered forces into motion; updateShips
 * then clamps velocities, refreshes each ship's state and adds thrust for the next step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "matchFixture.h"
#include "starjoust/ai/ai.h"
#include "starjoust/ai/human.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/melee/boundaryListener.h"
#include "starjoust/melee/melee.h"
#include "starjoust/ships/asteroids.h"
#include "starjoust/ships/kessar.h"
#include "starjoust/ships/planet.h"
#include "starjoust/ships/yndra.h"

using namespace starjoust;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Follows the next pointers from the head, so the result keeps the world's order with the newest
// body at index 0.
std::vector<ktBody*> worldBodies(const ktWorld& world) {
    std::vector<ktBody*> bodies;
    for (ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        bodies.push_back(b);
    }
    return bodies;
}

using MeleeTest = MatchTest;

}  // namespace

TEST_F(MeleeTest, SetUpBuildsTheArena) {
    EXPECT_EQ(melee.timeStep, 1.0f / 60.0f);
    EXPECT_EQ(melee.worldBounds.lower, ktVec2(-400.0f, -250.0f));
    EXPECT_EQ(melee.worldBounds.upper, ktVec2(400.0f, 250.0f));
    EXPECT_EQ(melee.world->gravity, ktVec2(0.0f, 0.0f));
    EXPECT_FALSE(melee.world->allowSleep);
    EXPECT_EQ(melee.world->boundaryListener, melee.boundaryListener.get());
    EXPECT_EQ(melee.boundaryListener->melee, &melee);
    EXPECT_EQ(melee.world->contactListener, nullptr);
    EXPECT_EQ(melee.world->contactFilter, nullptr);
    EXPECT_EQ(melee.world->destructionListener, nullptr);
    EXPECT_EQ(melee.render, nullptr) << "no window was asked for";

    // The casts confirm which class stands behind each Ship pointer, and the ASSERTs end the test
    // before a null one is dereferenced below.
    ASSERT_NE(dynamic_cast<Kessar*>(melee.aiShip), nullptr);
    ASSERT_NE(dynamic_cast<Yndra*>(melee.humanShip), nullptr);
    ASSERT_NE(dynamic_cast<Planet*>(melee.planet), nullptr);
    EXPECT_FLOAT_EQ(melee.aiShip->body->angle(), pi / 4.0f);
    EXPECT_FLOAT_EQ(melee.humanShip->body->angle(), pi / 2.0f);
    EXPECT_EQ(melee.humanShip->body->position(), ktVec2(20.0f, 15.0f));
    EXPECT_EQ(melee.planet->body->position(), ktVec2(0.0f, 0.0f));
    EXPECT_EQ(melee.ai->ship, melee.aiShip);
    EXPECT_EQ(melee.human->ship, melee.humanShip);
    EXPECT_EQ(melee.human->melee, &melee);
    EXPECT_EQ(melee.world->forceGenerators().size(), 2u) << "only the two ships feel the planet";
}

TEST_F(MeleeTest, ShipsListAndBodyListRunNewestFirst) {
    const std::vector<ktBody*> bodies = worldBodies(*melee.world);
    // The 16 bodies are 12 asteroids, the planet, two ships and the ground body. The ground has no
    // Ship, hence 15 list entries. The sizes are asserted because fixed indexes follow.
    ASSERT_EQ(melee.world->bodyCount, 16);
    ASSERT_EQ(bodies.size(), 16u);
    ASSERT_EQ(melee.ships.size(), 15u);

    auto listed = melee.ships.begin();
    EXPECT_EQ(*listed++, melee.aiShip);
    EXPECT_EQ(*listed++, melee.humanShip);
    EXPECT_EQ(*listed++, melee.planet);
    // The asteroids follow from the last created to the first, as in the world's body list.
    for (std::size_t i = 0; i < 12; ++i, ++listed) {
        ASSERT_NE(dynamic_cast<Asteroid*>(*listed), nullptr);
        EXPECT_EQ((*listed)->body, bodies[i]);
    }
    // Read backwards, the indexes give the order of creation: ground, computer's ship, human's
    // ship, planet, asteroids. Creating them in another order would shift these positions.
    EXPECT_EQ(bodies[12], melee.planet->body);
    EXPECT_EQ(bodies[13], melee.humanShip->body);
    EXPECT_EQ(bodies[14], melee.aiShip->body);
    EXPECT_EQ(bodies[15], melee.world->groundBody);
}

TEST_F(MeleeTest, OnlyTheAsteroidFieldDiffersBetweenSeeds) {
    // The fixture's match has already made its draws from its own seed, so reseeding here affects
    // the second match alone.
    seedRandom(1u);
    Melee other(Melee::WithoutWindow{});
    EXPECT_EQ(other.aiShip->body->position(), melee.aiShip->body->position());
    EXPECT_EQ(other.humanShip->body->position(), melee.humanShip->body->position());
    int moved = 0;
    // Skips the two ships and the planet, which lead both lists, and pairs the asteroids in order.
    // The end of one list bounds both iterators, so the lists must be equally long.
    for (auto a = std::next(melee.ships.begin(), 3), b = std::next(other.ships.begin(), 3); a != melee.ships.end();
         ++a, ++b) {
        moved += (*a)->body->position() == (*b)->body->position() ? 0 : 1;
    }
    // Asks for more than half of the twelve to differ, which leaves room for some positions to
    // coincide.
    EXPECT_GT(moved, 6);
}

TEST_F(MeleeTest, StepAdvancesTheWorldByOneTimeStep) {
    // The state is a copy taken from the body, so it is refreshed before the opponent steers.
    for (Ship* ship : {melee.humanShip, melee.aiShip}) {
        ship->updateState();
    }
    // The ship is 25 from the centre, so the attractor's force is 2.5 times the offset: (-50,
    // -37.5) from (20, 15). Over one step at a mass of about 23.66 that gives roughly (-0.035,
    // -0.026). It is computed first because the step moves the ship.
    const ktVec2 pull = (melee.timeStep * 2.5f / melee.humanShip->body->mass) *
                        (ktVec2(0.0f, 0.0f) - melee.humanShip->body->position());
    melee.steerAndStep();
    EXPECT_NEAR(melee.humanShip->body->linearVelocity.x, pull.x, 1e-4f);
    EXPECT_NEAR(melee.humanShip->body->linearVelocity.y, pull.y, 1e-4f);

    // The opponent opens by turning toward its enemy; that kick belongs to this frame's step.
    const ktBody* opponent = melee.aiShip->body;
    // The step uses up torque and force and clears them. Zero torque together with a non-zero spin
    // shows that the kick was applied before the step.
    EXPECT_EQ(opponent->torque, 0.0f) << "the opponent's kick was left to the next frame";
    EXPECT_EQ(opponent->force, ktVec2(0.0f, 0.0f));
    EXPECT_GT(std::fabs(opponent->angularVelocity), 0.0f);
}

TEST_F(MeleeTest, ShipUpdatesLimitAndRefreshEveryListedObject) {
    for (Ship* ship : melee.ships) {
        // Every component is beyond its limit, 50 for velocity and 2 for spin, so each one has to
        // be clamped. The negative y also tests the lower bound.
        ship->body->linearVelocity = ktVec2(80.0f, -70.0f);
        ship->body->angularVelocity = 3.0f;
    }
    melee.updateShips();
    for (const Ship* ship : melee.ships) {
        EXPECT_EQ(ship->body->linearVelocity, ktVec2(50.0f, -50.0f));
        EXPECT_EQ(ship->body->angularVelocity, 2.0f);
        // The state holds the clamped velocity, so limiting has to come before the refresh; the
        // other order would leave (80, -70) here.
        EXPECT_EQ(ship->state.velocity, ktVec2(50.0f, -50.0f));
        EXPECT_EQ(ship->state.position, ship->body->position());
    }
    EXPECT_EQ(melee.humanShip->body->force, ktVec2(0.0f, 0.0f)) << "no thrust unless the key is held";
}

TEST_F(MeleeTest, HeldThrustAddsTheEngineForceOncePerFrame) {
    melee.human->thrustOn = true;
    // No step runs between the two updates, so nothing clears the force and the pushes add up: 2 *
    // 500 along y, the way the ship faces at pi / 2.
    melee.updateShips();
    melee.updateShips();
    EXPECT_NEAR(melee.humanShip->body->force.x, 0.0f, 1e-3f);
    EXPECT_NEAR(melee.humanShip->body->force.y, 1000.0f, 1e-3f);
    EXPECT_EQ(melee.aiShip->body->force, ktVec2(0.0f, 0.0f));
}
