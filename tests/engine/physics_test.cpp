#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/forces/ktBuoyancy.h"
#include "tests/engine/test_scene.h"

using testscene::addBox;
using testscene::addCircle;
using testscene::Scene;

namespace {

constexpr float dt = 1.0f / 60.0f;
constexpr float g = 10.0f;

// Static slab whose top face is y = 0.
ktBody* addGround(Scene& scene, float friction = 1.0f, float restitution = 0.0f) {
    ktBody* ground = scene.body({0.0f, -0.5f});
    ktPolyDef def(0.0f, {});
    def.setAsBox(40.0f, 0.5f);
    def.friction = friction;
    def.restitution = restitution;
    ground->createShape(def);
    return ground;
}

ktBody* addBoxBody(Scene& scene, ktVec2 position, float angle = 0.0f, float friction = 1.0f) {
    ktBody* body = scene.body(position, angle);
    ktPolyDef def(1.0f, {});
    def.setAsBox(0.5f, 0.5f);
    def.friction = friction;
    body->createShape(def);
    body->setMassFromShapes();
    return body;
}

ktBody* addBall(Scene& scene, ktVec2 position, float radius, float restitution = 0.0f) {
    ktBody* body = scene.body(position);
    ktCircleDef def(1.0f, radius);
    def.restitution = restitution;
    body->createShape(def);
    body->setMassFromShapes();
    return body;
}

bool finite(const ktBody* body) {
    return std::isfinite(body->position().x) && std::isfinite(body->position().y) && std::isfinite(body->angle());
}

TEST(Physics, FreeFallIsSemiImplicitEulerStepByStep) {
    Scene scene({0.0f, -g});
    ktBody* ball = addBall(scene, {1.0f, 50.0f}, 0.5f);
    ball->linearVelocity = {2.0f, 3.0f};
    ktVec2 velocity = ball->linearVelocity;
    ktVec2 position = ball->worldCenter();
    for (int step = 0; step < 120; ++step) {
        scene.world.step(dt, 3, 1);
        velocity += dt * ktVec2(0.0f, -g);
        position += dt * velocity;
        ASSERT_FLOAT_EQ(ball->linearVelocity.y, velocity.y) << "step " << step;
        ASSERT_FLOAT_EQ(ball->worldCenter().x, position.x) << "step " << step;
        ASSERT_FLOAT_EQ(ball->worldCenter().y, position.y) << "step " << step;
    }
}

struct RestCase {
    const char* name;
    bool worldAllowsSleep;
    bool bodyAllowsSleep;
    bool sleeps;
};

class BoxOnGround : public ::testing::TestWithParam<RestCase> {};

// Dropped from 0.2 above the ground, the box lands, comes to rest on the surface and falls asleep once it
// has been still for half a second, unless sleeping is off.
TEST_P(BoxOnGround, ComesToRestAndSleepsOnlyWhenAllowed) {
    const RestCase& c = GetParam();
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(c.worldAllowsSleep);
    addGround(scene);
    ktBody* box = addBoxBody(scene, {0.0f, 0.7f});
    box->setAllowSleep(c.bodyAllowsSleep);

    int firstAsleep = -1;
    for (int step = 0; step < 300; ++step) {
        scene.world.step(dt, 10, 3);
        if (box->isSleeping() && firstAsleep < 0) {
            firstAsleep = step;
        }
    }
    EXPECT_NEAR(box->position().y, 0.5f, 2.0f * linearSlop);
    EXPECT_NEAR(box->position().x, 0.0f, 1e-3f);
    EXPECT_LT(lengthSquared(box->linearVelocity), linearSleepTolerance * linearSleepTolerance);
    if (c.sleeps) {
        // It cannot rest before landing and must then stay still for 30 steps.
        EXPECT_GE(firstAsleep, 30);
        EXPECT_LT(firstAsleep, 120);
        EXPECT_TRUE(box->isSleeping());
    } else {
        EXPECT_EQ(firstAsleep, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxOnGround,
                         ::testing::Values(RestCase{"allowed", true, true, true},
                                           RestCase{"worldForbids", false, true, false},
                                           RestCase{"bodyForbids", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, TenRowPyramidStandsStillForTenSeconds) {
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    addGround(scene);
    std::vector<ktBody*> boxes;
    std::vector<ktVec2> start;
    const int rows = 10;
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < rows - row; ++k) {
            ktVec2 p(-0.5f * static_cast<float>(rows - row - 1) + static_cast<float>(k),
                     0.5f + static_cast<float>(row));
            boxes.push_back(addBoxBody(scene, p));
            start.push_back(p);
        }
    }
    for (int step = 0; step < 600; ++step) {
        scene.world.step(dt, 10, 3);
    }
    for (size_t k = 0; k < boxes.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(finite(boxes[k]));
        EXPECT_LT(length(boxes[k]->position() - start[k]), 0.05f);
        EXPECT_LT(std::fabs(boxes[k]->angle()), 0.05f);
    }
}

struct SlopeCase {
    const char* name;
    float angleDegrees;
    float friction;  // of both shapes, so also the mixed friction
    bool slides;
};

class Incline : public ::testing::TestWithParam<SlopeCase> {};

// A box on a static ramp holds when tan(angle) is below the friction and otherwise accelerates down the
// slope at g (sin - friction cos).
TEST_P(Incline, HoldsOrSlidesByCoulombFriction) {
    const SlopeCase& c = GetParam();
    const float angle = c.angleDegrees * std::numbers::pi_v<float> / 180.0f;
    const ktVec2 down(-std::cos(angle), -std::sin(angle));  // along the slope
    const ktVec2 normal(-std::sin(angle), std::cos(angle));
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    ktBody* ramp = scene.body({0.0f, 0.0f}, angle);
    ktPolyDef rampDef(0.0f, {});
    rampDef.setAsBox(30.0f, 0.5f);
    rampDef.friction = c.friction;
    ramp->createShape(rampDef);
    ktBody* box = addBoxBody(scene, 10.0f * -down + 1.0f * normal, angle, c.friction);

    auto speedDownhill = [&] { return dot(box->linearVelocity, down); };
    for (int step = 0; step < 30; ++step) {
        scene.world.step(dt, 10, 3);
    }
    const ktVec2 settled = box->position();
    const float v0 = speedDownhill();
    for (int step = 0; step < 60; ++step) {
        scene.world.step(dt, 10, 3);
    }
    const float acceleration = (speedDownhill() - v0) / (60.0f * dt);
    if (c.slides) {
        float expected = g * (std::sin(angle) - c.friction * std::cos(angle));
        EXPECT_NEAR(acceleration, expected, 0.01f * expected);
    } else {
        EXPECT_LT(length(box->position() - settled), 0.01f);
        EXPECT_NEAR(speedDownhill(), 0.0f, 0.01f);
    }
    EXPECT_NEAR(box->angle(), angle, 0.02f);  // it slides, it does not tumble
}

INSTANTIATE_TEST_SUITE_P(Cases, Incline,
                         ::testing::Values(SlopeCase{"gentleRough", 15.0f, 0.6f, false},
                                           SlopeCase{"steepRough", 30.0f, 0.9f, false},
                                           SlopeCase{"steepSmooth", 30.0f, 0.2f, true},
                                           SlopeCase{"gentleIce", 20.0f, 0.05f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Physics, MixedFrictionIsTheGeometricMeanOfTheShapes) {
    // tan 25 deg = 0.466: ramp 0.9 with box 0.2 gives sqrt(0.18) = 0.42 < 0.466, so the box slides even
    // though the ramp alone would hold it.
    const float angle = 25.0f * std::numbers::pi_v<float> / 180.0f;
    const ktVec2 down(-std::cos(angle), -std::sin(angle));
    const ktVec2 normal(-std::sin(angle), std::cos(angle));
    Scene scene({0.0f, -g});
    scene.world.setAllowSleep(false);
    ktBody* ramp = scene.body({0.0f, 0.0f}, angle);
    ktPolyDef rampDef(0.0f, {});
    rampDef.setAsBox(30.0f, 0.5f);
    rampDef.friction = 0.9f;
    ramp->createShape(rampDef);
    ktBody* box = addBoxBody(scene, 10.0f * -down + 1.0f * normal, angle, 0.2f);
    for (int step = 0; step < 90; ++step) {
        scene.world.step(dt, 10, 3);
    }
    float expected = g * (std::sin(angle) - std::sqrt(0.9f * 0.2f) * std::cos(angle)) * 1.5f;
    EXPECT_NEAR(dot(box->linearVelocity, down), expected, 0.02f * expected);
}

struct BounceCase {
    float restitution;
    float expectedRatio;  // apex of the rebound over the drop height
};

class Bounce : public ::testing::TestWithParam<BounceCase> {};

// A ball dropped from height h rebounds with e times its impact speed, so to e^2 h.
TEST_P(Bounce, ReboundsToRestitutionSquaredOfTheDropHeight) {
    const float restitution = GetParam().restitution;
    const float dropHeight = 5.0f;
    const float radius = 0.5f;
    Scene scene({0.0f, -g});
    addGround(scene, 1.0f, restitution);
    ktBody* ball = addBall(scene, {0.0f, radius + dropHeight}, radius, restitution);

    bool bounced = false;
    float apex = 0.0f;
    for (int step = 0; step < 300; ++step) {
        float before = ball->linearVelocity.y;
        scene.world.step(dt, 10, 3);
        if (!bounced && before < 0.0f && ball->linearVelocity.y >= 0.0f) {
            bounced = true;
        }
        if (bounced) {
            if (ball->linearVelocity.y < 0.0f && apex > 0.0f) {
                break;
            }
            apex = std::fmax(apex, ball->worldCenter().y - radius);
        }
    }
    ASSERT_TRUE(bounced);
    EXPECT_NEAR(apex / dropHeight, GetParam().expectedRatio, 0.01f + 0.05f * GetParam().expectedRatio);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bounce,
                         ::testing::Values(BounceCase{0.0f, 0.0f}, BounceCase{0.5f, 0.25f},
                                           BounceCase{0.8f, 0.64f}));

// Two free bodies of unequal mass meet off centre: the contact impulses come in equal and opposite pairs.
TEST(Physics, CollisionConservesLinearMomentum) {
    Scene scene;
    ktBody* heavy = scene.body({-3.0f, 0.3f});
    ktPolyDef heavyDef(3.0f, {});
    heavyDef.setAsBox(0.5f, 0.5f);
    heavyDef.restitution = 0.5f;
    heavy->createShape(heavyDef);
    heavy->setMassFromShapes();
    ktBody* light = addBall(scene, {3.0f, 0.0f}, 0.4f, 0.5f);
    heavy->linearVelocity = {4.0f, 0.5f};
    light->linearVelocity = {-6.0f, 0.0f};
    light->angularVelocity = 2.0f;

    auto momentum = [&] { return heavy->mass * heavy->linearVelocity + light->mass * light->linearVelocity; };
    const ktVec2 before = momentum();
    const ktVec2 lightBefore = light->linearVelocity;
    for (int step = 0; step < 90; ++step) {
        scene.world.step(dt, 10, 3);
    }
    const ktVec2 after = momentum();
    EXPECT_GT(light->linearVelocity.x, lightBefore.x + 1.0f);  // they did collide
    EXPECT_NEAR(after.x, before.x, 1e-3f * length(before) + 1e-4f);
    EXPECT_NEAR(after.y, before.y, 1e-3f * length(before) + 1e-4f);
}

struct TunnelCase {
    const char* name;
    bool continuous;
    bool plankIsStatic;
    bool bullet;
    bool passes;
};

class Tunnelling : public ::testing::TestWithParam<TunnelCase> {};

// A ball of radius 0.1 at 180 per second crosses a plank 0.1 thick, laid at 45 degrees, within one step.
// The ball starts inside the plank's box, so their contact exists (and is marked slow when both bodies
// are ordinary dynamic ones) before it moves. Continuous collision stops it at static bodies, and at
// dynamic ones only when it is a bullet.
TEST_P(Tunnelling, ContinuousCollisionStopsFastBodiesAtThinPlanks) {
    const TunnelCase& c = GetParam();
    const float quarter = std::numbers::pi_v<float> / 4.0f;
    const ktVec2 plankCenter(9.0f, 0.0f);
    const ktVec2 plankNormal(-std::sin(quarter), std::cos(quarter));
    Scene scene;
    scene.world.setContinuousPhysics(c.continuous);
    ktBody* plank = scene.body(plankCenter, quarter);
    ktPolyDef plankDef(c.plankIsStatic ? 0.0f : 100.0f, {});
    plankDef.setAsBox(5.0f, 0.05f);
    plank->createShape(plankDef);
    plank->setMassFromShapes();
    ktBody* ball = addBall(scene, {6.5f, 0.0f}, 0.1f);
    ball->setBullet(c.bullet);
    ball->linearVelocity = {180.0f, 0.0f};
    auto side = [&] { return dot(ball->position() - plank->position(), plankNormal); };
    ASSERT_GT(side(), 1.0f);

    for (int step = 0; step < 10; ++step) {
        scene.world.step(dt, 10, 3);
    }
    ASSERT_TRUE(finite(ball));
    EXPECT_EQ(side() < 0.0f, c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tunnelling,
    ::testing::Values(TunnelCase{"staticPlank", true, true, false, false},
                      TunnelCase{"staticPlankDiscrete", false, true, false, true},
                      TunnelCase{"dynamicPlank", true, false, false, true},
                      TunnelCase{"dynamicPlankBullet", true, false, true, false},
                      TunnelCase{"dynamicPlankBulletDiscrete", false, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A ball of radius 0.1 at 180 per second meets a static plank laid at 45 degrees after 0.3 of a step, is
// turned along it and, later in the same step, runs into a static ceiling tilted at 10 degrees. Moving
// straight on it would never reach the ceiling, so that impact is found only once the first one has
// changed the ball's path and the rest of the step is swept again.
TEST(Physics, ContinuousCollisionFollowsABodyTurnedMidStep) {
    const float quarter = std::numbers::pi_v<float> / 4.0f;
    const float tilt = 10.0f * std::numbers::pi_v<float> / 180.0f;
    const ktVec2 plankCenter(9.0f, 0.0f);
    const ktVec2 plankNormal(-std::sin(quarter), std::cos(quarter));
    const ktVec2 ceilingCenter(9.388f, 0.75f);
    const ktVec2 ceilingNormal(std::sin(tilt), -std::cos(tilt));  // facing the ball
    const float touching = 0.1f + 0.05f;                         // radius plus half thickness
    Scene scene;
    addBox(scene.body(plankCenter, quarter), 5.0f, 0.05f, 0.0f);
    addBox(scene.body(ceilingCenter, tilt), 4.0f, 0.05f, 0.0f);
    ktBody* ball = addBall(scene, {7.888f, 0.0f}, 0.1f);
    ball->linearVelocity = {180.0f, 0.0f};
    auto side = [&](ktVec2 center, ktVec2 normal) { return dot(ball->position() - center, normal); };
    // Both contacts exist before the step; the ball touches neither.
    ASSERT_NE(ball->contactList, nullptr);
    ASSERT_NE(ball->contactList->next, nullptr);
    ASSERT_NEAR(side(plankCenter, plankNormal), touching + 0.3f * 180.0f * -plankNormal.x * dt, 1e-3f);
    ASSERT_GT(side(ceilingCenter, ceilingNormal), 2.0f * touching);

    scene.world.step(dt, 10, 3);
    EXPECT_GT(side(plankCenter, plankNormal), touching - 2.0f * toiSlop);
    EXPECT_GT(side(ceilingCenter, ceilingNormal), touching - 2.0f * toiSlop);
    EXPECT_LT(length(ball->linearVelocity), 0.1f);  // wedged in the corner
}

}  // namespace

namespace {

// Depth of the part of a circle of radius r below a line whose area is `area`, by bisection on the
// circular segment's area.
float segmentDepth(float r, float area) {
    double lo = 0.0, hi = 2.0 * r;
    for (int i = 0; i < 60; ++i) {
        double s = 0.5 * (lo + hi);
        double a = r * r * std::acos((r - s) / r) - (r - s) * std::sqrt(2.0 * r * s - s * s);
        (a < area ? lo : hi) = s;
    }
    return static_cast<float>(0.5 * (lo + hi));
}

struct FloatCase {
    std::string name;
    bool ball;
    float density;
    float equilibriumY;  // of the body's centre, the surface being y = 0
};

std::vector<FloatCase> floatCases() {
    const float r = 0.5f;
    const float ballDensity = 0.25f;
    // Archimedes: the wet area times the fluid's density (1) equals the body's mass.
    const float ballDepth = segmentDepth(r, ballDensity * std::numbers::pi_v<float> * r * r);
    // A flat 2 x 0.5 raft floats upright: its metacentre lies far above its centre of mass.
    const float raftDensity = 0.4f;
    const float raftDraft = raftDensity * 0.5f;
    return {{"ball", true, ballDensity, r - ballDepth}, {"raft", false, raftDensity, 0.25f - raftDraft}};
}

}  // namespace

class Floating : public ::testing::TestWithParam<FloatCase> {};

// Dropped at rest above its waterline, a body bobs, is damped by the water's drag and settles where the
// displaced fluid carries its weight, level and without spinning.
TEST_P(Floating, SettlesAtTheDepthArchimedesPredicts) {
    const FloatCase& c = GetParam();
    Scene scene({0.0f, -g});
    ktBody* body = scene.body({0.3f, c.equilibriumY + 0.3f});
    if (c.ball) {
        ktCircleDef def(c.density, 0.5f);
        body->createShape(def);
    } else {
        ktPolyDef def(c.density, {});
        def.setAsBox(1.0f, 0.25f);
        body->createShape(def);
    }
    body->setMassFromShapes();

    ktBuoyancy water;
    water.body = body;
    water.active = true;
    water.density = 1.0f;
    water.linearDrag = 8.0f;
    water.angularDrag = 2.0f;
    water.liftDirection = {0.0f, -1.0f};  // against gravity
    water.surfaceLevel = 0.0f;
    scene.world.addForceGenerator(&water);

    for (int i = 0; i < 1200; ++i) {
        scene.world.step(dt, 8, 3);
    }
    EXPECT_NEAR(body->worldCenter().y, c.equilibriumY, 0.005f);
    EXPECT_NEAR(body->worldCenter().x, 0.3f, 0.005f);
    EXPECT_NEAR(body->linearVelocity.y, 0.0f, 0.005f);
    EXPECT_NEAR(body->angularVelocity, 0.0f, 1e-3f);
    if (!c.ball) {
        EXPECT_NEAR(body->angle(), 0.0f, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, Floating, ::testing::ValuesIn(floatCases()),
                         [](const ::testing::TestParamInfo<FloatCase>& info) { return info.param.name; });
