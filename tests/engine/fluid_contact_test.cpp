#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>

#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/contact/generator/ktCircleFluidContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyFluidContact.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactFactory.h"
#include "tests/engine/fluid_rig.h"
#include "tests/engine/placed_shapes.h"

using fluidrig::FluidScene;

namespace {

struct Probe : ktFluidParticle {
    Probe(ktVec2 at, float size) {
        position = at;
        previousPosition = at;
        radius = size;
        setMass(1.0f);
    }
};

struct CollideCase {
    const char* name;
    ktVec2 offset;  // of the particle from the shape's body origin, world axes
    bool hit;
    ktVec2 normal;
};

void PrintTo(const CollideCase& c, std::ostream* os) { *os << c.name; }

// A circle of radius 1 centred at local (0.5, 0) on a body at (1, 1) turned by 90°: its centre is (1, 1.5).
class FluidCollideCircle : public ::testing::TestWithParam<CollideCase> {};

TEST_P(FluidCollideCircle, PushesThePointOntoTheRim) {
    const CollideCase& c = GetParam();
    PlacedCircle circle(circleDef(1.0f, {0.5f, 0.0f}), {1.0f, 1.0f}, 0.5f * std::numbers::pi_v<float>);
    const ktVec2 centre(1.0f, 1.5f);
    Probe particle(ktVec2(1.0f, 1.0f) + c.offset, 0.3f);
    ktVec2 penetration(9.0f, 9.0f);
    ktVec2 normal(9.0f, 9.0f);
    ASSERT_EQ(collideCircleParticle(&circle.shape, &particle, penetration, normal), c.hit);
    if (!c.hit) {
        EXPECT_EQ(penetration, ktVec2(9.0f, 9.0f)) << "left alone";
        return;
    }
    EXPECT_NEAR(normal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-6f);
    EXPECT_LE(dot(penetration, normal), 0.0f);
    EXPECT_NEAR(length(particle.position - penetration - centre), 1.0f, 1e-5f) << "moved out onto the rim";
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, FluidCollideCircle,
    ::testing::Values(CollideCase{"at the centre goes straight up", {0.0f, 0.5f}, true, {0.0f, 1.0f}},
                      CollideCase{"inside", {-0.6f, 0.5f}, true, {-1.0f, 0.0f}},
                      CollideCase{"inside on a diagonal", {0.3f, 0.9f}, true, {0.6f, 0.8f}},
                      CollideCase{"on the rim", {0.0f, 1.5f}, true, {0.0f, 1.0f}},
                      CollideCase{"a hair outside: no margin", {1.00001f, 0.5f}, false, {}},
                      CollideCase{"within the particle radius but outside", {0.0f, 1.7f}, false, {}}));

// A 2 by 1 box on a body at (2, 0) turned by 90°: it spans x in [1.5, 2.5] and y in [-1, 1]. The particle
// is a disc of radius 0.1.
class FluidCollidePolygon : public ::testing::TestWithParam<CollideCase> {};

TEST_P(FluidCollidePolygon, PushesTheDiscOutUntilItTouches) {
    const CollideCase& c = GetParam();
    PlacedPolygon box(boxDef(1.0f, 0.5f), {2.0f, 0.0f}, 0.5f * std::numbers::pi_v<float>);
    Probe particle(ktVec2(2.0f, 0.0f) + c.offset, 0.1f);
    ktVec2 penetration(9.0f, 9.0f);
    ktVec2 normal(9.0f, 9.0f);
    ASSERT_EQ(collidePolyParticle(&box.shape, &particle, penetration, normal), c.hit);
    if (!c.hit) {
        EXPECT_EQ(normal, ktVec2(9.0f, 9.0f)) << "left alone";
        return;
    }
    EXPECT_NEAR(normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-5f);

    // Afterwards the disc's centre lies one radius outside the box.
    ktVec2 out = particle.position - penetration - ktVec2(2.0f, 0.0f);
    float dx = ktMax(std::fabs(out.x) - 0.5f, 0.0f);
    float dy = ktMax(std::fabs(out.y) - 1.0f, 0.0f);
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.1f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, FluidCollidePolygon,
    ::testing::Values(CollideCase{"centre inside, nearest the right face", {0.4f, 0.0f}, true, {1.0f, 0.0f}},
                      // The two long faces are equally near; the first of the polygon's faces wins.
                      CollideCase{"centre at the middle", {0.0f, 0.0f}, true, {1.0f, 0.0f}},
                      CollideCase{"centre inside, nearest the top face", {0.1f, 0.8f}, true, {0.0f, 1.0f}},
                      CollideCase{"outside within reach of a face", {0.55f, 0.2f}, true, {1.0f, 0.0f}},
                      CollideCase{"outside within reach of a corner", {0.54f, 1.03f}, true, {0.8f, 0.6f}},
                      CollideCase{"beyond reach of a face", {0.65f, 0.2f}, false, {}},
                      CollideCase{"within both face bands but beyond the corner", {0.58f, 1.08f}, false, {}}));

// Exact figures on an unturned box: a disc that just touches a face or a corner is caught, with nothing
// to push out.
TEST(FluidContact, TouchingThePolygonCountsAsContact) {
    PlacedPolygon box(boxDef(1.0f, 1.0f), {0.0f, 0.0f});
    struct Case {
        ktVec2 at;
        ktVec2 normal;
    };
    for (Case c : {Case{{1.25f, 0.5f}, {1.0f, 0.0f}}, Case{{1.0f, -1.25f}, {0.0f, -1.0f}}}) {
        Probe particle(c.at, 0.25f);
        ktVec2 penetration(9.0f, 9.0f);
        ktVec2 normal(9.0f, 9.0f);
        ASSERT_TRUE(collidePolyParticle(&box.shape, &particle, penetration, normal)) << c.at.x << ", " << c.at.y;
        EXPECT_EQ(normal, c.normal);
        EXPECT_EQ(penetration, ktVec2(0.0f, 0.0f));
    }
}

// Whichever order the broad phase reports a pair in, the rigid shape is shape1; edges meet no particle.
TEST(FluidContact, FactoryPutsTheRigidShapeFirst) {
    FluidScene s;
    ktBody* body = s.scene.body({0.0f, 0.0f});
    ktShape* circle = testscene::addCircle(body, 1.0f);
    ktShape* polygon = testscene::addBox(body, 1.0f, 1.0f);
    ktEdgeDef chain;
    chain.vertices = {{-1.0f, 0.0f}, {1.0f, 0.0f}};
    chain.isLoop = false;
    body->createShape(chain);
    ktShape* edge = body->shapeList;
    ASSERT_EQ(edge->type, ktShapeType::edge);
    ktFluidParticle* p = s.unregistered({0.0f, 0.0f});

    ktContactFactory factory;
    for (bool particleFirst : {false, true}) {
        SCOPED_TRACE(particleFirst);
        auto make = [&](ktShape* rigid) {
            return std::unique_ptr<ktContact>(particleFirst ? factory.create(p, rigid) : factory.create(rigid, p));
        };
        auto withCircle = make(circle);
        ASSERT_NE(dynamic_cast<ktCircleFluidContact*>(withCircle.get()), nullptr);
        EXPECT_EQ(withCircle->shape1, circle);
        EXPECT_EQ(withCircle->shape2, p);
        auto withPolygon = make(polygon);
        ASSERT_NE(dynamic_cast<ktPolyFluidContact*>(withPolygon.get()), nullptr);
        EXPECT_EQ(withPolygon->shape1, polygon);
        EXPECT_EQ(withPolygon->shape2, p);
        EXPECT_EQ(make(edge), nullptr);
    }
    EXPECT_EQ(factory.create(p, p), nullptr) << "particle pairs never reach the factory";
}

// Restitution and friction of a rigid–fluid contact are the products of the two materials.
TEST(FluidContact, MixesMaterialsByProduct) {
    FluidScene s;
    ktBody* ground = s.scene.body({0.0f, 0.0f});
    ktCircleDef def(0.0f, 1.0f);
    def.friction = 0.5f;
    def.restitution = 0.5f;
    ground->createShape(def);

    ktShapeDef material;
    material.restitution = 0.8f;  // friction stays 1
    ktFluidParticle* p = s.particle({0.0f, 0.9f}, 1.0f, 0.05f, material);
    ASSERT_EQ(s.world().fluidContacts.size(), 1u);
    ktContact* contact = s.world().fluidContacts.begin()->second;
    EXPECT_EQ(contact->shape2, p) << "the rigid shape comes first";

    p->previousPosition = p->position - ktVec2(0.2f, -0.1f);  // moving right and down into the circle
    contact->update(nullptr);
    EXPECT_NEAR(p->position.y, 1.0f, 1e-6f);
    ktVec2 motion = p->position - p->previousPosition;
    EXPECT_NEAR(motion.y, 0.4f * 0.1f, 1e-6f) << "restitution 0.8 · 0.5";
    EXPECT_NEAR(motion.x, 0.5f * 0.2f, 1e-6f) << "friction 1 · 0.5";
    EXPECT_EQ(contact->manifoldCount, 0) << "no manifold is built";
}

struct PushCase {
    const char* name;
    bool polygon;
    float start;    // of the particle on the x axis
    float surface;  // where the contact leaves it: the circle takes a point, the polygon a disc
};

void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class FluidContactPush : public ::testing::TestWithParam<PushCase> {};

// A particle driven into a body by a force: the body takes half the force in its direction, the particle
// is moved back out against it.
TEST_P(FluidContactPush, ParticleAndBodyPushEachOther) {
    FluidScene s;
    ktBody* body = s.scene.body({0.0f, 0.0f});
    if (GetParam().polygon) {
        testscene::addBox(body, 1.0f, 1.0f);
    } else {
        testscene::addCircle(body, 1.0f);
    }
    body->setMassFromShapes();
    body->sleep();

    ktFluidParticle* p = s.particle({GetParam().start, 0.0f}, 1.0f, 0.05f);
    ASSERT_EQ(s.world().fluidContacts.size(), 1u);
    const ktVec2 push(-30.0f, 0.0f);
    p->force = push;

    s.step();
    EXPECT_FALSE(body->isSleeping());
    EXPECT_EQ(body->force, 0.5f * push);
    EXPECT_EQ(body->torque, 0.0f) << "pushed through its origin";
    EXPECT_EQ(p->force, ktVec2(0.0f, 0.0f)) << "cleared after the contacts took it";
    EXPECT_NEAR(p->position.x, GetParam().surface, 1e-5f);
    EXPECT_NEAR(p->position.x - p->previousPosition.x, 0.0f, 1e-6f) << "inelastic: its inward motion is gone";

    s.step();
    EXPECT_LT(body->linearVelocity.x, 0.0f) << "the body moves the way it was pushed";
    EXPECT_EQ(body->force, ktVec2(0.0f, 0.0f)) << "a free particle no longer pushes";
}

INSTANTIATE_TEST_SUITE_P(Fluid, FluidContactPush,
                         ::testing::Values(PushCase{"circle", false, 0.99f, 1.0f},
                                           PushCase{"polygon", true, 1.02f, 1.05f}));

// The torque is taken about the body origin, not its centre of mass.
TEST(FluidContact, TorqueIsAboutTheBodyOrigin) {
    FluidScene s;
    ktBody* body = s.scene.body({0.0f, 0.0f});
    testscene::addCircle(body, 1.0f, 1.0f, {0.0f, -0.5f});
    body->setMassFromShapes();
    ktFluidParticle* p = s.particle({0.3f, 0.0f}, 1.0f, 0.05f);
    p->force = {-4.0f, 2.0f};
    ktVec2 expected = p->position;

    body->applyParticleForce(p);
    EXPECT_EQ(body->force, ktVec2(-2.0f, 1.0f));
    EXPECT_FLOAT_EQ(body->torque, 0.05f * cross(expected, ktVec2(-2.0f, 1.0f)));
}

TEST(FluidContact, EdgesAndParticlesDoNotMeet) {
    FluidScene s({0.0f, -10.0f});
    ktBody* ground = s.scene.body({0.0f, 0.0f});
    ktEdgeDef chain;
    chain.vertices = {{-1.0f, 0.0f}, {1.0f, 0.0f}};
    chain.isLoop = false;
    ground->createShape(chain);
    ktFluidParticle* p = s.particle({0.0f, 0.01f});
    EXPECT_TRUE(s.world().fluidContacts.empty());
    s.step(10);
    EXPECT_LT(p->position.y, 0.0f) << "falls through";
}

// Destroying either side ends the contact and takes it out of the world's map.
TEST(FluidContact, DestroyingTheRigidShapeEndsTheContact) {
    FluidScene s;
    ktBody* body = s.scene.body({0.0f, 0.0f});
    testscene::addCircle(body, 1.0f);
    s.particle({0.5f, 0.0f});
    s.particle({-0.5f, 0.0f});
    ASSERT_EQ(s.world().fluidContacts.size(), 2u);
    s.world().destroyBody(body);
    EXPECT_TRUE(s.world().fluidContacts.empty());

    ktBody* other = s.scene.body({0.0f, 0.0f});
    testscene::addCircle(other, 1.0f);
    ASSERT_EQ(s.world().fluidContacts.size(), 2u);
    for (ktFluidParticle* p : s.world().fluidParticles()) {
        p->destroyProxy(s.world().broadPhase.get());
    }
    EXPECT_TRUE(s.world().fluidContacts.empty());
    EXPECT_EQ(s.world().contactCount, 0) << "fluid contacts are not in the rigid list";
}

}  // namespace
