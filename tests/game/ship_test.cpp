/*
 * Tests the ships on their own, in a bare world without a match around them. The real hulls are
 * checked for shape, mass and the pull towards the planet, while a one-circle Probe makes thrust,
 * limits and state easy to work out by hand. Thrust and turns add force or torque to the body,
 * which becomes motion in the next world step. The last tests blow ships up and compare the debris
 * with the hull's polygons and with a repeat of the same random draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/forces/ktAttractor.h"
#include "probe.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/ships/kessar.h"
#include "starjoust/ships/planet.h"
#include "starjoust/ships/yndra.h"

using namespace starjoust;

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt = 1.0f / 60.0f;

class ShipTest : public ::testing::Test {
protected:
    ktWorld world{arena(), ktVec2(0.0f, 0.0f), false};
};

// Checks the type before the downcast and skips other shapes. The result keeps the shape list's
// order, newest first, which is also the order in which explode creates debris.
std::vector<const ktPolygon*> polygonsOf(const ktBody* body) {
    std::vector<const ktPolygon*> polygons;
    for (const ktShape* s = body->shapeList; s != nullptr; s = s->next) {
        if (s->type == ktShapeType::polygon) {
            polygons.push_back(static_cast<const ktPolygon*>(s));
        }
    }
    return polygons;
}

// Expected figures for one kind of hull; make builds a new ship of that kind in the given world,
// so one test body can serve them all.
struct HullCase {
    std::string name;
    std::function<std::unique_ptr<Ship>(ktWorld*)> make;
    int shapes;
    float minX, maxX;
    // Worked out from the design outlines at density 5: mass, centre of mass in the body frame and
    // moment of inertia about that centre.
    float mass;
    ktVec2 localCenter;
    // Taken about the centre of mass, not the body origin, which differ because localCenter isn't
    // zero.
    float inertia;
    ktVec2 position;
    float angle;
    float turnTorque;
};

// The Kessar's mass comes from its five dense sections: an area of 6.6609375 at density 5 gives
// 33.3046875. Its sixth, the front section, has no density and adds nothing. Changing an outline
// or a density means working these figures out again.
const HullCase hullCases[] = {
    {"Kessar", [](ktWorld* w) { return std::make_unique<Kessar>(w); }, 6, -1.75f, 1.8375f, 33.3046875f,
     ktVec2(-0.35147510f, -0.06490421f), 44.504005f, ktVec2(30.0f, 5.0f), 0.0f, 4500.0f},
    {"Yndra", [](ktWorld* w) { return std::make_unique<Yndra>(w); }, 3, -1.75f, 1.75f, 23.6578125f,
     ktVec2(-0.09155879f, -0.01548004f), 25.952213f, ktVec2(20.0f, 15.0f), pi / 2.0f, 2500.0f},
};

}  // namespace

TEST_F(ShipTest, HullsAreBuiltFromScaledPolygons) {
    for (const HullCase& c : hullCases) {
        SCOPED_TRACE(c.name);
        const auto ship = c.make(&world);
        EXPECT_EQ(ship->body->shapeCount, c.shapes);
        const auto polygons = polygonsOf(ship->body);
        ASSERT_EQ(static_cast<int>(polygons.size()), c.shapes);
        // Starts far outside any hull, so the first vertex replaces both values.
        float minX = 1e9f;
        float maxX = -1e9f;
        for (const ktPolygon* p : polygons) {
            EXPECT_FLOAT_EQ(p->friction, 1.0f);
            EXPECT_FLOAT_EQ(p->restitution, 0.0f);
            for (const ktVec2& v : p->vertices) {
                minX = std::fmin(minX, v.x);
                maxX = std::fmax(maxX, v.x);
            }
        }
        EXPECT_FLOAT_EQ(minX, c.minX);
        EXPECT_FLOAT_EQ(maxX, c.maxX);
        EXPECT_NEAR(ship->body->mass, c.mass, 1e-4f);
        EXPECT_NEAR(ship->body->localCenter().x, c.localCenter.x, 1e-5f);
        EXPECT_NEAR(ship->body->localCenter().y, c.localCenter.y, 1e-5f);
        EXPECT_NEAR(ship->body->inertia, c.inertia, 1e-3f) << "the hull can turn";
        EXPECT_FLOAT_EQ(ship->body->position().x, c.position.x);
        EXPECT_FLOAT_EQ(ship->body->position().y, c.position.y);
        EXPECT_FLOAT_EQ(ship->body->angle(), c.angle);
        // Both hulls reach back to x = -1.75, so a bounding radius has to be larger than that once
        // the height of the outline counts.
        EXPECT_GT(ship->state.radius, 1.75f) << "the bounding radius covers the hull";
    }
}

TEST_F(ShipTest, KessarFrontSectionHasNoDensity) {
    Kessar kessar(&world);
    const auto polygons = polygonsOf(kessar.body);
    // The shape list runs newest first: the front section is the last one.
    EXPECT_EQ(polygons.back()->density, 0.0f);
    for (std::size_t i = 0; i + 1 < polygons.size(); ++i) {
        EXPECT_EQ(polygons[i]->density, 5.0f);
    }
}

TEST_F(ShipTest, EachShipCarriesOneAttractorTowardsThePlanet) {
    Kessar kessar(&world);
    Yndra yndra(&world);
    const auto generators = world.forceGenerators();
    ASSERT_EQ(generators.size(), 2u);
    for (const Ship* ship : {static_cast<Ship*>(&kessar), static_cast<Ship*>(&yndra)}) {
        // The cast gives null for another kind of generator, and the ASSERT then ends the test
        // before its fields are read.
        const auto* attractor = dynamic_cast<const ktAttractor*>(ship->body->forceGenerator);
        ASSERT_NE(attractor, nullptr);
        EXPECT_EQ(attractor->body, ship->body);
        EXPECT_EQ(attractor->center, ktVec2(0.0f, 0.0f));
        EXPECT_FLOAT_EQ(attractor->strength, 2.5f);
        EXPECT_FLOAT_EQ(attractor->minRadius, 0.1f);
        EXPECT_FLOAT_EQ(attractor->maxRadius, 10.0f);
        EXPECT_TRUE(attractor->active);
    }
}

TEST_F(ShipTest, FirstStepFollowsPlanetPullAndTurnKick) {
    for (const HullCase& c : hullCases) {
        SCOPED_TRACE(c.name);
        // Each hull gets its own world, so it takes its first step with no other ship present.
        ktWorld fresh(arena(), ktVec2(0.0f, 0.0f), false);
        const auto ship = c.make(&fresh);
        // The kick only adds torque, so it has to come before the step to show up in the spin.
        ship->turnLeft();
        const ktVec2 offset = ktVec2(0.0f, 0.0f) - ship->body->position();  // beyond 10: full strength
        fresh.step(dt, 3, 1);
        // The Kessar starts at (30, 5), so the pull of 2.5 times the offset is (-75, -12.5). One
        // step at a mass of about 33.3 gives a velocity of roughly (-0.0375, -0.0063).
        const ktVec2 expected = (dt * 2.5f / ship->body->mass) * offset;
        EXPECT_NEAR(ship->body->linearVelocity.x, expected.x, 1e-4f);
        EXPECT_NEAR(ship->body->linearVelocity.y, expected.y, 1e-4f);
        // For the Kessar this is 4500 / 60 / 44.5, about 1.69; for the Yndra 2500 / 60 / 25.95,
        // about 1.61.
        EXPECT_NEAR(ship->body->angularVelocity, dt * c.turnTorque / ship->body->inertia, 1e-4f);
    }
}

TEST_F(ShipTest, ThrustPushesAlongTheNose) {
    struct Case {
        float angle;
        ktVec2 force;
    };
    // The engine force (500, 0) is turned by the body's angle: at -pi / 4 each component is 500 *
    // 0.7071, or 353.55, with y negative.
    const Case cases[] = {{0.0f, {500.0f, 0.0f}}, {pi / 2.0f, {0.0f, 500.0f}}, {pi, {-500.0f, 0.0f}},
                          {-pi / 4.0f, {353.55339f, -353.55339f}}};
    for (const Case& c : cases) {
        Probe ship(&world, ktVec2(0.0f, 0.0f), {}, c.angle);
        // A force already present shows that thrust adds to it and doesn't replace it.
        ship.body->force = ktVec2(1.0f, 2.0f);
        ship.thrust();
        EXPECT_NEAR(ship.body->force.x, 1.0f + c.force.x, 1e-3f) << "angle " << c.angle;
        EXPECT_NEAR(ship.body->force.y, 2.0f + c.force.y, 1e-3f) << "angle " << c.angle;
        // The push acts through the centre of mass, so thrusting doesn't turn the ship.
        EXPECT_EQ(ship.body->torque, 0.0f);
    }
}

TEST_F(ShipTest, TurnsAddOpposedTorquesAtAnyHeading) {
    for (const HullCase& c : hullCases) {
        SCOPED_TRACE(c.name);
        const auto ship = c.make(&world);
        // The turning force and its lever rotate with the body, so the torque must be the same at
        // an arbitrary heading as at zero.
        ship->body->setAngle(1.3f);
        ship->turnLeft();
        EXPECT_NEAR(ship->body->torque, c.turnTorque, 1e-2f);
        ship->turnRight();
        EXPECT_EQ(ship->body->torque, 0.0f) << "left then right cancel exactly";
        ship->turnRight();
        EXPECT_NEAR(ship->body->torque, -c.turnTorque, 1e-2f);
        EXPECT_EQ(ship->body->force, ktVec2(0.0f, 0.0f));
    }
}

TEST_F(ShipTest, LimitVelocityClampsEachComponent) {
    struct Case {
        ktVec2 v;
        float w;
        ktVec2 limitedV;
        float limitedW;
    };
    // The limits are 50 for each velocity component and 2 for spin, in both directions. Clamping
    // by component can change the direction of flight: (80, -70) becomes (50, -50).
    const Case cases[] = {
        {{80.0f, -70.0f}, -3.0f, {50.0f, -50.0f}, -2.0f},
        {{10.0f, 20.0f}, 1.0f, {10.0f, 20.0f}, 1.0f},
        {{-60.0f, 55.0f}, 2.5f, {-50.0f, 50.0f}, 2.0f},
        {{45.0f, 45.0f}, 0.0f, {45.0f, 45.0f}, 0.0f},  // faster than 50 overall, within per component
    };
    // One probe serves all cases, since each overwrites both velocities before the limit is
    // applied.
    Probe ship(&world, ktVec2(0.0f, 0.0f));
    for (const Case& c : cases) {
        ship.body->linearVelocity = c.v;
        ship.body->angularVelocity = c.w;
        ship.limitVelocity();
        EXPECT_EQ(ship.body->linearVelocity, c.limitedV);
        EXPECT_EQ(ship.body->angularVelocity, c.limitedW);
    }
}

TEST_F(ShipTest, UpdateStateSummarisesTheBody) {
    Probe ship(&world, ktVec2(3.0f, -4.0f), ktVec2(6.0f, 8.0f), pi / 2.0f);
    // Turning and radius are set to values the body wouldn't give, so the checks below can tell
    // whether updateState wrote to them.
    ship.state.turning = true;
    ship.state.radius = 1.5f;
    ship.updateState();
    EXPECT_EQ(ship.state.position, ktVec2(3.0f, -4.0f));
    EXPECT_EQ(ship.state.velocity, ktVec2(6.0f, 8.0f));
    EXPECT_FLOAT_EQ(ship.state.speed, 10.0f);
    EXPECT_NEAR(ship.state.forward.x, 0.0f, 1e-3f);
    // forward is the engine force turned to the ship's heading, so its length is 500, not 1.
    EXPECT_NEAR(ship.state.forward.y, 500.0f, 1e-3f);
    EXPECT_TRUE(ship.state.turning) << "the opponent's flag is left alone";
    EXPECT_EQ(ship.state.radius, 1.5f);
}

TEST_F(ShipTest, ComputeRadiusOnlyRaises) {
    // A circle radius of zero makes the probe skip its shape, which covers a body with nothing to
    // measure.
    Probe bare(&world, ktVec2(0.0f, 0.0f), {}, 0.0f, 0.0f);
    EXPECT_EQ(bare.state.radius, 0.0f);

    Probe round(&world, ktVec2(0.0f, 0.0f), {}, 0.0f, 2.0f);
    // The computed radius falls 0.04 short of the circle's own, so a circle of 2 gives 1.96.
    EXPECT_FLOAT_EQ(round.state.radius, 2.0f - 0.04f);
    // Computing again would give 1.96; the larger value already stored has to win.
    round.state.radius = 100.0f;
    round.computeRadius();
    EXPECT_EQ(round.state.radius, 100.0f);
}

TEST_F(ShipTest, ExplodeLeavesOneDebrisBodyPerPolygon) {
    struct Case {
        std::string name;
        std::function<std::unique_ptr<Ship>(ktWorld*)> make;
        int debris;
    };
    // Debris is made per polygon, so the planet leaves none.
    const Case cases[] = {
        {"Kessar", [](ktWorld* w) { return std::make_unique<Kessar>(w); }, 6},
        {"Yndra", [](ktWorld* w) { return std::make_unique<Yndra>(w); }, 3},
        {"Planet", [](ktWorld* w) { return std::make_unique<Planet>(w); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktWorld fresh(arena(), ktVec2(0.0f, 0.0f), false);
        const auto ship = c.make(&fresh);
        // Both counts are taken before the explosion, as the checks below compare against them.
        const int bodies = fresh.bodyCount;
        const int shapes = ship->body->shapeCount;
        ship->explode();
        EXPECT_EQ(fresh.bodyCount, bodies + c.debris);
        // explode adds debris but leaves the hull in the world; removing it is a separate task for
        // the caller, as Melee does when the computer's ship is destroyed.
        EXPECT_EQ(ship->body->shapeCount, shapes) << "the ship's own body is untouched";
    }
}

TEST_F(ShipTest, DebrisFliesFromTheCentroidsWithRandomDraws) {
    Kessar kessar(&world);
    kessar.body->setAngle(0.7f);
    const auto polygons = polygonsOf(kessar.body);

    // Seeded after the ship is built and just before the explosion, so the first draw belongs to
    // the first piece.
    seedRandom(4242u);
    kessar.explode();

    // Debris are created in shape-list order and the world lists its newest body first.
    std::vector<ktBody*> debris;
    ktBody* body = world.bodyList;
    for (std::size_t i = 0; i < polygons.size(); ++i, body = body->next) {
        // Inserting at the front turns the newest-first list back into order of creation, so
        // debris[i] comes from polygons[i].
        debris.insert(debris.begin(), body);
    }

    // Restarts the same sequence to predict each piece. Three draws are taken per polygon, in the
    // order angle, x velocity, y velocity; an explode that drew in another order would fail here.
    seedRandom(4242u);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        SCOPED_TRACE(i);
        const float angle = randomRange(-pi, pi);
        // Integer arguments pick the whole-number version of randomRange, which takes a different
        // remainder from the float one used for the angle.
        const auto vx = static_cast<float>(randomRange(-300, 300));
        const auto vy = static_cast<float>(randomRange(-300, 300));
        const ktBody* piece = debris[i];
        // Still valid after the explosion, because the hull and its polygons stay where they were.
        const ktVec2 centroid = polygons[i]->worldCenter();
        EXPECT_FLOAT_EQ(piece->position().x, centroid.x);
        EXPECT_FLOAT_EQ(piece->position().y, centroid.y);
        EXPECT_EQ(piece->angle(), angle);
        EXPECT_EQ(piece->linearVelocity, ktVec2(vx, vy));
        EXPECT_EQ(vx, std::floor(vx));
        EXPECT_LE(std::fabs(vy), 300.0f);
        // The mass is set directly, not derived from the shape. Otherwise the piece from the
        // Kessar's front section, with density zero, would have none.
        EXPECT_EQ(piece->mass, 5.0f) << "whatever the polygon's density";
        EXPECT_EQ(piece->worldCenter(), piece->position());
        EXPECT_EQ(piece->flags & ktBody::allowFreezeFlag, 0u);
        EXPECT_EQ(piece->flags & ktBody::allowSleepFlag, 0u);

        // Asserted before the first shape is cast and read as a polygon.
        ASSERT_EQ(piece->shapeCount, 1);
        const auto* shape = static_cast<const ktPolygon*>(piece->shapeList);
        EXPECT_EQ(shape->density, polygons[i]->density);
        ASSERT_EQ(shape->vertices.size(), polygons[i]->vertices.size());
        for (std::size_t v = 0; v < shape->vertices.size(); ++v) {
            EXPECT_EQ(shape->vertices[v], polygons[i]->vertices[v]);
        }
    }
}
