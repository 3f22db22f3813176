#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/dynamics/contact/generator/ktEdgeCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyEdgeContact.h"
#include "kinetra/dynamics/contact/ktContactFactory.h"
#include "tests/engine/geometry_helpers.h"
#include "tests/engine/test_scene.h"

using testscene::Scene;

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt = 1.0f / 60.0f;

const ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);

// A lone edge from (5, 0) to (-5, 0): normal (0, 1), first end on the right.
ktEdge groundEdge() { return ktEdge({5.0f, 0.0f}, {-5.0f, 0.0f}, ktEdgeDef()); }

// The routines take the transforms as arguments, so the shapes need no bodies here.
ktManifold edgeCircle(ktEdge& edge, const ktTransform& xfEdge, ktVec2 center, float radius = 1.0f) {
    ktCircle circle(ktCircleDef(1.0f, radius));
    ktEdgeCircleContact contact(&edge, &circle);
    ktManifold m;
    contact.collide(m, &edge, xfEdge, &circle, makeTransform(center.x, center.y, 0.0f));
    return m;
}

ktManifold polyEdge(ktPolygon& polygon, const ktTransform& xfPoly, ktEdge& edge,
                    const ktTransform& xfEdge = identity) {
    ktPolyEdgeContact contact(&polygon, &edge);
    ktManifold m;
    contact.collide(m, &polygon, xfPoly, &edge, xfEdge);
    return m;
}

ktPolygon unitBox() {
    ktPolyDef def(1.0f, {});
    def.setAsBox(1.0f, 1.0f);
    return ktPolygon(def);
}

// The contact point, in world coordinates, as seen from each body's anchor.
ktVec2 worldAnchor1(const ktManifoldPoint& p, const ktTransform& xf1) { return mul(xf1, p.localAnchor1); }
ktVec2 worldAnchor2(const ktManifoldPoint& p, const ktTransform& xf2) { return mul(xf2, p.localAnchor2); }

// ---- Edge against circle ----

struct CircleCase {
    const char* name;
    ktVec2 center;
    int points;
    ktVec2 normal;
    float separation;
};

void PrintTo(const CircleCase& c, std::ostream* os) { *os << c.name; }

class EdgeCircleCollide : public ::testing::TestWithParam<CircleCase> {};

// A unit circle against the lone ground edge, seen through a turned and moved edge body.
TEST_P(EdgeCircleCollide, OnePointOnTheCircleSurfaceOrNone) {
    const CircleCase& c = GetParam();
    ktEdge edge = groundEdge();
    ktTransform xf = makeTransform(-2.0f, 3.0f, 0.7f);
    ktVec2 center = mul(xf, c.center);
    ktManifold m = edgeCircle(edge, xf, center);
    ASSERT_EQ(m.pointCount, c.points);
    if (c.points == 0) {
        return;
    }
    const ktManifoldPoint& p = m.points[0];
    EXPECT_VEC_NEAR(m.normal, mul(xf.rotation, c.normal), 1e-5f);
    EXPECT_NEAR(p.separation, c.separation, 1e-5f);
    EXPECT_EQ(p.id.key, 0);
    ktVec2 onSurface = center - m.normal;
    EXPECT_VEC_NEAR(worldAnchor1(p, xf), onSurface, 1e-5f);
    EXPECT_VEC_NEAR(worldAnchor2(p, makeTransform(center.x, center.y, 0.0f)), onSurface, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeCircleCollide,
    ::testing::Values(CircleCase{"above_the_middle", {0.0f, 0.5f}, 1, {0.0f, 1.0f}, -0.5f},
                      CircleCase{"below_the_line_keeps_the_edge_normal", {0.0f, -0.5f}, 1, {0.0f, 1.0f}, -1.5f},
                      CircleCase{"touching", {2.0f, 1.0f}, 1, {0.0f, 1.0f}, 0.0f},
                      CircleCase{"clear_above", {0.0f, 1.01f}, 0, {}, 0.0f},
                      CircleCase{"clear_below", {0.0f, -1.01f}, 0, {}, 0.0f},
                      CircleCase{"past_the_first_end_on_the_normal_side", {5.3f, 0.4f}, 1, {0.6f, 0.8f}, -0.5f},
                      CircleCase{"past_the_first_end_behind", {5.3f, -0.4f}, 0, {}, 0.0f},
                      CircleCase{"past_the_second_end_on_the_normal_side", {-5.6f, 0.8f}, 1, {-0.6f, 0.8f}, 0.0f},
                      CircleCase{"past_the_second_end_behind", {-5.3f, -0.4f}, 0, {}, 0.0f},
                      CircleCase{"past_an_end_out_of_reach", {5.8f, 0.8f}, 0, {}, 0.0f},
                      CircleCase{"centre_on_an_end_point", {5.0f, 0.0f}, 1, {0.0f, 1.0f}, -1.0f}),
    [](const ::testing::TestParamInfo<CircleCase>& info) { return std::string(info.param.name); });

// Along a chain exactly one edge answers for a circle: the one its centre projects onto, or at a
// convex corner the one on whose side of the bisector the centre lies.
TEST(EdgeCircleChain, ExactlyOneEdgeOwnsEachPlace) {
    Scene scene;
    ktBody* ground = scene.body({0.0f, 0.0f});
    ktEdgeDef def;
    // Counter-clockwise square block: the top runs from (2, 2) to (-2, 2).
    def.vertices = {{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}};
    ground->createShape(def);

    struct Place {
        ktVec2 center;
        ktVec2 normal;
        float separation;
    };
    const float r = 0.5f;
    const float diagonal = std::sqrt(0.5f);
    const Place places[] = {
        {{0.0f, 2.3f}, {0.0f, 1.0f}, -0.2f},                          // on the top face
        {{2.3f, 0.5f}, {1.0f, 0.0f}, -0.2f},                          // on the right face
        {{2.2f, 2.2f}, {diagonal, diagonal}, std::sqrt(0.08f) - r},  // off the corner, on the bisector
        {{2.25f, 2.1f}, ktVec2(0.25f, 0.1f) * (1.0f / std::sqrt(0.0725f)), std::sqrt(0.0725f) - r},
        {{2.1f, 2.25f}, ktVec2(0.1f, 0.25f) * (1.0f / std::sqrt(0.0725f)), std::sqrt(0.0725f) - r},
    };
    for (const Place& place : places) {
        int answers = 0;
        for (ktShape* s = ground->shapeList; s != nullptr; s = s->next) {
            ktManifold m = edgeCircle(*static_cast<ktEdge*>(s), identity, place.center, r);
            if (m.pointCount == 0) {
                continue;
            }
            ++answers;
            EXPECT_VEC_NEAR(m.normal, place.normal, 1e-5f);
            EXPECT_NEAR(m.points[0].separation, place.separation, 1e-5f);
        }
        // On the bisector both edges of the corner claim the centre; anywhere else one does.
        int expected = place.center.x == place.center.y ? 2 : 1;
        EXPECT_EQ(answers, expected) << place.center.x << ", " << place.center.y;
    }
}

// ---- Polygon against edge ----

TEST(EdgePolyCollide, BoxRestingFlatTouchesAtBothBottomCorners) {
    ktEdge edge = groundEdge();
    ktPolygon box = unitBox();
    ktTransform xf = makeTransform(1.0f, 0.99f, 0.0f);
    ktManifold m = polyEdge(box, xf, edge);
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_VEC_NEAR(m.normal, ktVec2(0.0f, -1.0f), 0.0f);
    std::vector<ktVec2> corners;
    for (int i = 0; i < 2; ++i) {
        const ktManifoldPoint& p = m.points[i];
        EXPECT_NEAR(p.separation, -0.01f, 1e-6f);
        EXPECT_EQ(p.id.key, 0);
        EXPECT_EQ(p.id.incidentVertex, -1);
        EXPECT_VEC_NEAR(worldAnchor1(p, xf), worldAnchor2(p, identity), 1e-6f);
        corners.push_back(worldAnchor1(p, xf));
    }
    EXPECT_VEC_NEAR(corners[0], ktVec2(0.0f, -0.01f), 1e-6f);
    EXPECT_VEC_NEAR(corners[1], ktVec2(2.0f, -0.01f), 1e-6f);
}

struct PolyCase {
    const char* name;
    ktVec2 position;
    float angle;
    int points;
};

void PrintTo(const PolyCase& c, std::ostream* os) { *os << c.name; }

class EdgePolyCases : public ::testing::TestWithParam<PolyCase> {};

TEST_P(EdgePolyCases, PointCountFollowsHowTheOutlineDips) {
    const PolyCase& c = GetParam();
    ktEdge edge = groundEdge();
    ktPolygon box = unitBox();
    ktTransform xf = makeTransform(c.position.x, c.position.y, c.angle);
    ktManifold m = polyEdge(box, xf, edge);
    EXPECT_EQ(m.pointCount, c.points);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgePolyCases,
    ::testing::Values(PolyCase{"above_the_line", {0.0f, 1.001f}, 0.0f, 0},
                      PolyCase{"wholly_below_the_line", {0.0f, -1.5f}, 0.0f, 0},
                      PolyCase{"beside_the_edge", {7.0f, 0.5f}, 0.0f, 0},
                      PolyCase{"one_corner_dips", {0.0f, std::sqrt(2.0f) - 0.05f}, pi / 4.0f, 1},
                      PolyCase{"bottom_face_dips", {0.0f, 0.8f}, 0.1f, 2}),
    [](const ::testing::TestParamInfo<PolyCase>& info) { return std::string(info.param.name); });

TEST(EdgePolyCollide, TiltedCornerDipGivesThatCornerAlone) {
    ktEdge edge = groundEdge();
    ktPolygon box = unitBox();
    // Turned by 45 degrees the lowest vertex is the first one, (-1, -1), now straight below the centre.
    ktTransform xf = makeTransform(0.5f, std::sqrt(2.0f) - 0.05f, pi / 4.0f);
    ktManifold m = polyEdge(box, xf, edge);
    ASSERT_EQ(m.pointCount, 1);
    const ktManifoldPoint& p = m.points[0];
    EXPECT_VEC_NEAR(m.normal, ktVec2(0.0f, -1.0f), 0.0f);
    EXPECT_NEAR(p.separation, -0.05f, 1e-5f);
    EXPECT_EQ(p.id.incidentEdge, 0);
    EXPECT_VEC_NEAR(p.localAnchor1, box.vertices[0], 0.0f);
    EXPECT_VEC_NEAR(worldAnchor2(p, identity), ktVec2(0.5f, -0.05f), 1e-5f);
}

// A box overhanging an end of the edge is held at that end, with the depth of its face there.
TEST(EdgePolyCollide, OverhangingPointMovesToTheEdgeEnd) {
    ktEdge edge = groundEdge();
    ktPolygon box = unitBox();
    for (float x : {-4.6f, 4.6f}) {
        float angle = 0.02f;
        ktTransform xf = makeTransform(x, 0.97f, angle);
        ktManifold m = polyEdge(box, xf, edge);
        ASSERT_EQ(m.pointCount, 2) << x;
        ktVec2 a = mul(xf, box.vertices[0]);
        ktVec2 b = mul(xf, box.vertices[1]);
        for (int i = 0; i < 2; ++i) {
            const ktManifoldPoint& p = m.points[i];
            ktVec2 onEdge = worldAnchor2(p, identity);
            if (std::fabs(onEdge.x) > 5.0f - 1e-5f) {
                // Held at the end: the bottom face's depth where it passes over that end.
                float t = (onEdge.x - a.x) / (b.x - a.x);
                EXPECT_NEAR(p.separation, a.y + t * (b.y - a.y), 1e-5f) << x;
                EXPECT_VEC_NEAR(onEdge, ktVec2(x > 0.0f ? 5.0f : -5.0f, 0.0f), 0.0f);
            } else {
                EXPECT_NEAR(p.separation, worldAnchor1(p, xf).y, 1e-5f) << x;
            }
        }
    }
}

// A box tipped over a convex corner of a block is touched by the corner point alone, reported once
// by the edge whose side of the corner bisector it leans on.
TEST(EdgePolyCollide, ConvexCornerPokingIntoAFaceIsOneContactFromOneEdge) {
    Scene scene;
    ktBody* ground = scene.body({0.0f, 0.0f});
    ktEdgeDef def;
    def.vertices = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}, {-5.0f, 5.0f}};
    ground->createShape(def);

    // Turned clockwise by 30 degrees, the box's bottom face slopes down to the right; the block's
    // corner (5, 5) presses 0.05 into that face, and the lowest vertex hangs past the block's side.
    float angle = -pi / 6.0f;
    ktMat2x2 rotation = ktMat2x2::fromAngle(angle);
    ktVec2 corner(5.0f, 5.0f);
    ktVec2 center = corner - mul(rotation, ktVec2(0.4f, -1.0f + 0.05f));
    ktTransform xf(center, rotation);
    ktPolygon box = unitBox();

    int answers = 0;
    for (ktShape* s = ground->shapeList; s != nullptr; s = s->next) {
        ktManifold m = polyEdge(box, xf, *static_cast<ktEdge*>(s));
        if (m.pointCount == 0) {
            continue;
        }
        ++answers;
        ASSERT_EQ(m.pointCount, 1);
        const ktManifoldPoint& p = m.points[0];
        EXPECT_VEC_NEAR(m.normal, mul(rotation, ktVec2(0.0f, -1.0f)), 1e-6f) << "the box face's normal";
        EXPECT_NEAR(p.separation, -0.05f, 1e-5f);
        EXPECT_EQ(p.id.incidentEdge, 0) << "the bottom face";
        EXPECT_VEC_NEAR(worldAnchor1(p, xf), corner, 1e-5f);
        EXPECT_VEC_NEAR(worldAnchor2(p, identity), corner, 0.0f);
    }
    EXPECT_EQ(answers, 1);
}

// ---- Factory and evaluation ----

TEST(EdgeContactFactory, EdgesMeetCirclesAndPolygonsButNotEachOther) {
    Scene scene;
    ktBody* ground = scene.body({0.0f, 0.0f});
    ktEdgeDef def;
    def.isLoop = false;
    def.vertices = {{3.0f, 0.0f}, {-3.0f, 0.0f}};
    ktShape* edge = ground->createShape(def);
    ktShape* other = ground->createShape(def);
    ktBody* mover = scene.body({0.0f, 0.5f});
    ktShape* circle = testscene::addCircle(mover, 1.0f);
    ktShape* box = testscene::addBox(mover, 0.5f, 0.5f);

    ktContactFactory factory;
    for (auto [a, b] : {std::pair{edge, circle}, std::pair{circle, edge}}) {
        std::unique_ptr<ktContact> c(factory.create(a, b));
        ASSERT_NE(dynamic_cast<ktEdgeCircleContact*>(c.get()), nullptr);
        EXPECT_EQ(c->shape1, edge);
        EXPECT_EQ(c->shape2, circle);
    }
    for (auto [a, b] : {std::pair{edge, box}, std::pair{box, edge}}) {
        std::unique_ptr<ktContact> c(factory.create(a, b));
        ASSERT_NE(dynamic_cast<ktPolyEdgeContact*>(c.get()), nullptr);
        EXPECT_EQ(c->shape1, box);
        EXPECT_EQ(c->shape2, edge);
    }
    EXPECT_EQ(factory.create(edge, other), nullptr);
}

// Evaluation runs the routine on the bodies' current transforms and reports through the update
// variants: single point for circles, matched points for polygons.
TEST(EdgeContactEvaluate, ReportsAddPersistAndRemove) {
    Scene scene;
    ktBody* ground = scene.body({0.0f, 0.0f});
    ktEdgeDef def;
    def.isLoop = false;
    def.friction = 0.25f;
    def.vertices = {{5.0f, 0.0f}, {-5.0f, 0.0f}};
    ktShape* edge = ground->createShape(def);
    ktBody* ballBody = scene.dynamicBody({0.0f, 0.9f});
    ktShape* ball = testscene::addCircle(ballBody, 1.0f);
    ktBody* boxBody = scene.dynamicBody({3.0f, 0.99f});
    ktShape* box = testscene::addBox(boxBody, 1.0f, 1.0f);

    struct Case {
        ktShape* shape;
        ktBody* body;
        size_t points;
    };
    for (const Case& c : {Case{ball, ballBody, 1u}, Case{box, boxBody, 2u}}) {
        ktContactFactory factory;
        std::unique_ptr<ktContact> contact(factory.create(edge, c.shape));
        testscene::RecordingListener listener;
        contact->evaluate(&listener);
        ASSERT_EQ(listener.added.size(), c.points);
        EXPECT_EQ(contact->manifoldCount, 1);
        EXPECT_FLOAT_EQ(listener.added[0].friction, std::sqrt(0.25f * 1.0f));
        for (ktManifoldPoint& p : contact->manifold.points) {
            p.normalImpulse = 3.0f;
        }

        contact->evaluate(&listener);
        ASSERT_EQ(listener.persisted.size(), c.points);
        EXPECT_EQ(contact->manifold.points[0].normalImpulse, 3.0f) << "the impulse carries over";

        c.body->setTransform(c.body->position() + ktVec2(0.0f, 2.0f), 0.0f);
        contact->evaluate(&listener);
        EXPECT_EQ(listener.removed.size(), c.points);
        EXPECT_EQ(contact->manifoldCount, 0);
    }
}

// ---- In a world ----

// A static ground made of an open chain of short collinear links along y = 0, facing up.
ktBody* addChainGround(Scene& scene, int links, float friction) {
    ktBody* ground = scene.body({0.0f, 0.0f});
    ktEdgeDef def;
    def.isLoop = false;
    def.friction = friction;
    // Listed right to left, so that the right-hand normal points up.
    for (int i = links; i >= 0; --i) {
        def.vertices.push_back({-20.0f + 40.0f * static_cast<float>(i) / static_cast<float>(links), 0.0f});
    }
    ground->createShape(def);
    return ground;
}

struct CrossingCase {
    const char* name;
    bool ball;
    float friction;
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.name; }

class EdgeChainCrossing : public ::testing::TestWithParam<CrossingCase> {};

// Over flat ground a rolling ball keeps its speed, and so does a box sliding without friction: the
// joints between links must not catch them. The same run over one long edge is the reference.
TEST_P(EdgeChainCrossing, MovesOverJointsAsOverOneEdge) {
    const CrossingCase& c = GetParam();
    auto run = [&](int links) {
        Scene scene({0.0f, -10.0f}, 50.0f);
        addChainGround(scene, links, c.friction);
        ktBody* body = scene.body({-15.0f, 0.5f});
        if (c.ball) {
            ktCircleDef ball(1.0f, 0.5f);
            ball.friction = c.friction;
            body->createShape(ball);
        } else {
            ktPolyDef box(1.0f, {});
            box.setAsBox(0.5f, 0.5f);
            box.friction = c.friction;
            body->createShape(box);
        }
        body->setMassFromShapes();
        body->linearVelocity = {4.0f, 0.0f};
        body->angularVelocity = c.ball ? -8.0f : 0.0f;  // rolling without slipping
        float lowest = body->position().y;
        float highest = lowest;
        for (int i = 0; i < 360; ++i) {
            scene.world.step(dt, 10, 1);
            lowest = std::min(lowest, body->position().y);
            highest = std::max(highest, body->position().y);
            EXPECT_GT(body->linearVelocity.x, 3.9f) << "step " << i;
        }
        EXPECT_NEAR(body->linearVelocity.x, 4.0f, 0.05f);
        EXPECT_GT(lowest, 0.5f - 0.03f);
        EXPECT_LT(highest, 0.5f + 0.03f);
        if (!c.ball) {
            EXPECT_NEAR(body->angle(), 0.0f, 0.01f) << "a catching corner would tip the box";
        }
        return body->position();
    };
    ktVec2 single = run(1);
    ktVec2 chain = run(40);
    EXPECT_NEAR(single.x, -15.0f + 24.0f, 0.3f);
    EXPECT_VEC_NEAR(chain, single, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeChainCrossing,
                         ::testing::Values(CrossingCase{"rolling_ball", true, 1.0f},
                                           CrossingCase{"sliding_box", false, 0.0f}),
                         [](const ::testing::TestParamInfo<CrossingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(EdgeChainGround, BoxComesToRestAndSleeps) {
    Scene scene({0.0f, -10.0f}, 50.0f);
    addChainGround(scene, 8, 1.0f);
    ktBody* box = scene.body({0.3f, 0.7f});  // over a joint at x = 0
    testscene::addBox(box, 0.5f, 0.5f);
    box->setMassFromShapes();
    for (int i = 0; i < 240 && !box->isSleeping(); ++i) {
        scene.world.step(dt, 10, 1);
    }
    EXPECT_TRUE(box->isSleeping());
    EXPECT_NEAR(box->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(box->position().x, 0.3f, 0.01f);
    EXPECT_NEAR(box->angle(), 0.0f, 0.01f);
}

}  // namespace
