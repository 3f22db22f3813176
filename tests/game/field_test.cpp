/*
 * Checks the planet and the asteroids as built in an otherwise empty world: their shapes, mass and
 * starting motion. The planet is also hit by a moving probe, and the asteroids' random placement
 * is verified by replaying the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "probe.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/ships/asteroids.h"
#include "starjoust/ships/planet.h"

using namespace starjoust;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

class FieldTest : public ::testing::Test {
protected:
    ktWorld world{arena(), ktVec2(0.0f, 0.0f), false};
};

}  // namespace

TEST_F(FieldTest, PlanetIsAStaticCircleThatDoesNotYield) {
    Planet planet(&world);
    ASSERT_EQ(planet.body->shapeCount, 1);
    const auto* surface = static_cast<const ktCircle*>(planet.body->shapeList);
    EXPECT_EQ(surface->type, ktShapeType::circle);
    EXPECT_EQ(surface->radius, 7.0f);
    EXPECT_EQ(surface->density, 7.5f);
    EXPECT_EQ(surface->friction, 1.0f);
    EXPECT_FLOAT_EQ(surface->restitution, 0.1f);
    EXPECT_EQ(planet.body->mass, 0.0f);
    EXPECT_TRUE(planet.body->isStatic);
    EXPECT_FLOAT_EQ(planet.state.radius, 7.0f - 0.04f);
    EXPECT_EQ(world.forceGenerators().size(), 0u) << "the planet feels no pull";

    // Unhindered, the rock would cover 40 units in these 60 steps and end at x = 28, so staying
    // left of the planet shows that it was stopped.
    Probe rock(&world, ktVec2(-12.0f, 0.0f), ktVec2(40.0f, 0.0f));
    for (int i = 0; i < 60; ++i) {
        world.step(1.0f / 60.0f, 3, 1);
    }
    EXPECT_EQ(planet.body->position(), ktVec2(0.0f, 0.0f));
    EXPECT_EQ(planet.body->angle(), 0.0f);
    EXPECT_LT(rock.body->position().x, -7.5f) << "the rock was stopped at the surface";
}

TEST_F(FieldTest, AsteroidHasTwoLobesWithTheMassInTheLeftOne) {
    Asteroid asteroid(&world);
    ASSERT_EQ(asteroid.body->shapeCount, 2);
    // Only one lobe has density, so the mass is 5 times the area of a disc of radius 0.5, about
    // 3.93, and the centre of mass is that lobe's centre.
    EXPECT_NEAR(asteroid.body->mass, 5.0f * pi * 0.25f, 1e-5f);
    EXPECT_NEAR(asteroid.body->localCenter().x, -0.5f, 1e-6f);
    EXPECT_NEAR(asteroid.body->localCenter().y, 0.5f, 1e-6f);
    // A disc has half its mass times its radius squared, hence the factor 0.125.
    EXPECT_NEAR(asteroid.body->inertia, 5.0f * pi * 0.25f * 0.125f, 1e-5f) << "a disc about its centre";
    EXPECT_EQ(asteroid.body->flags & ktBody::allowFreezeFlag, 0u);
    EXPECT_EQ(asteroid.body->flags & ktBody::allowSleepFlag, 0u);
    ASSERT_NE(asteroid.bodyDef, nullptr);
    EXPECT_EQ(asteroid.bodyDef->position, asteroid.body->position());
    EXPECT_EQ(asteroid.bodyDef->angle, asteroid.body->angle());
    for (const ktShape* s = asteroid.body->shapeList; s != nullptr; s = s->next) {
        const auto* lobe = static_cast<const ktCircle*>(s);
        EXPECT_EQ(lobe->radius, 0.5f);
        EXPECT_EQ(lobe->localPosition.y, 0.5f);
        // The lobe is recognised by its side, so the order of the shape list does not matter.
        EXPECT_EQ(lobe->density, lobe->localPosition.x < 0.0f ? 5.0f : 0.0f);
    }
    EXPECT_EQ(world.forceGenerators().size(), 0u);
}

TEST_F(FieldTest, TwelveAsteroidsUseThirtySixDrawsInOrder) {
    seedRandom(20240601u);
    std::vector<std::unique_ptr<Asteroid>> field;
    for (int i = 0; i < 12; ++i) {
        field.push_back(std::make_unique<Asteroid>(&world));
    }
    // Taken right after the field is built, this is the 37th draw; the replay has to arrive at the
    // same value.
    const uint32_t nextDraw = randomDraw();

    seedRandom(20240601u);
    for (const auto& asteroid : field) {
        // The draws are separate statements because their order counts: x, then y, then the angle,
        // for each asteroid in turn.
        const float x = randomRange(-100.0f, 100.0f);
        const float y = randomRange(-100.0f, 100.0f);
        const float angle = randomRange(-pi, pi);
        const ktVec2 p = asteroid->body->position();
        EXPECT_EQ(p, ktVec2(x, y));
        EXPECT_EQ(asteroid->body->angle(), angle);
        // Coordinates are whole numbers even though the range is given in floats.
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.y, std::floor(p.y));
        EXPECT_LE(std::fabs(p.x), 100.0f);
        EXPECT_LE(std::fabs(p.y), 100.0f);
        // Speed grows with distance: a start at (30, -40) leaves at 50 units per second.
        EXPECT_EQ(asteroid->body->linearVelocity, p) << "flung straight away from the centre";
    }
    EXPECT_EQ(randomDraw(), nextDraw) << "no draw beyond the 36";
}
