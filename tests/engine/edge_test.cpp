/*
 * Checks a one-sided edge shape by itself, then the chains a body builds from a vertex list. The
 * single-edge tests pin down the frame and the core derived from the two end points, then the
 * queries that rest on them: boxes, support, rays and submerged area. The chain tests build
 * through a body, read the links back from its shape list, and check how neighbours share core
 * points and corner directions. Submerged area is compared with an independently clipped polygon,
 * and buoyancy with the same body without edges. Tests that need a body make their own scene, so
 * no state passes between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/dynamics/forces/ktBuoyancy.h"
#include "tests/engine/geometry_helpers.h"
#include "tests/engine/test_scene.h"

using testscene::Scene;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The edge belongs to no body, so tests using it hand the transform to the query themselves.
ktEdge makeEdge(ktVec2 start, ktVec2 end) { return ktEdge(start, end, ktEdgeDef()); }

// Signed distance of p from the edge's line, positive on the normal side.
float lineDistance(const ktEdge& edge, ktVec2 p) { return dot(p - edge.vertex1, edge.normal); }

// ---- One edge ----

TEST(EdgeShape, DerivesItsFrameAndCoreFromTheEndPoints) {
    ktEdgeDef def;
    def.friction = 0.3f;
    def.restitution = 0.4f;
    def.isSensor = true;
    def.groupIndex = -2;
    ktEdge edge({5.0f, 0.0f}, {-5.0f, 0.0f}, def);

    EXPECT_EQ(edge.type, ktShapeType::edge);
    EXPECT_EQ(edge.friction, 0.3f);
    EXPECT_EQ(edge.restitution, 0.4f);
    EXPECT_TRUE(edge.isSensor);
    EXPECT_EQ(edge.groupIndex, -2);
    EXPECT_EQ(edge.proxyId, nullProxy);
    EXPECT_EQ(edge.area, 0.0f);

    EXPECT_EQ(edge.length, 10.0f);
    EXPECT_VEC_NEAR(edge.direction, ktVec2(-1.0f, 0.0f), 0.0f);
    // The normal is the direction turned a quarter clockwise: (x, y) becomes (y, -x), so (-1, 0)
    // gives (0, 1). Swapping the end points would therefore flip the side the edge faces.
    EXPECT_VEC_NEAR(edge.normal, ktVec2(0.0f, 1.0f), 0.0f);
    // The core is the edge pulled in by 0.04 at both ends and set back 0.04 against the normal: x
    // goes from 5 to 4.96 and y from 0 to -0.04.
    EXPECT_VEC_NEAR(edge.coreVertex1, ktVec2(4.96f, -0.04f), 1e-6f);
    EXPECT_VEC_NEAR(edge.coreVertex2, ktVec2(-4.96f, -0.04f), 1e-6f);
    // Alone, an edge's ends are open: the corner directions are its normal and its reverse.
    EXPECT_VEC_NEAR(edge.cornerDir1, edge.normal, 0.0f);
    EXPECT_VEC_NEAR(edge.cornerDir2, -edge.normal, 0.0f);
    EXPECT_FALSE(edge.cornerConvex1);
    EXPECT_FALSE(edge.cornerConvex2);
    EXPECT_EQ(edge.prevEdge, nullptr);
    EXPECT_EQ(edge.nextEdge, nullptr);
}

TEST(EdgeShape, IsMasslessAndHasNoInside) {
    ktEdge edge = makeEdge({1.0f, 2.0f}, {3.0f, 2.0f});
    // Mass and inertia start at 7 so that the zeros below prove computeMass writes them, rather
    // than leaving whatever the caller had. The centre it reports is the first end point, (1, 2),
    // not the midpoint (2, 2).
    ktMassData md;
    md.mass = 7.0f;
    md.inertia = 7.0f;
    edge.computeMass(md);
    EXPECT_EQ(md.mass, 0.0f);
    EXPECT_EQ(md.inertia, 0.0f);
    EXPECT_VEC_NEAR(md.center, ktVec2(1.0f, 2.0f), 0.0f);

    ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    // These are the middle of the edge, its first end, and a point just off the line. Even a point
    // exactly on the edge counts as outside.
    for (ktVec2 p : {ktVec2(2.0f, 2.0f), ktVec2(1.0f, 2.0f), ktVec2(2.0f, 1.9f)}) {
        EXPECT_FALSE(edge.testPoint(identity, p));
    }
}

TEST(EdgeShape, BoxesCoverBothEndsAtEveryTransform) {
    ktEdge edge = makeEdge({0.0f, 0.0f}, {2.0f, 0.0f});
    // The quarter turn takes the end (2, 0) to (0, 2), and the move then puts it at (1, 3), while
    // the end at the origin lands on (1, 1). The box thus has no width in x, which shows that
    // computeAABB adds no margin.
    ktTransform quarterTurn = makeTransform(1.0f, 1.0f, pi / 2.0f);
    ktAABB box;
    edge.computeAABB(box, quarterTurn);
    EXPECT_VEC_NEAR(box.lower, ktVec2(1.0f, 1.0f), 1e-6f);
    EXPECT_VEC_NEAR(box.upper, ktVec2(1.0f, 3.0f), 1e-6f);

    // The swept box is the union of the boxes at the two transforms: x from -3 to -1 at y = 0 for
    // the first, and x = 1 with y from 1 to 3 for the second. Together they span (-3, 0) to (1,
    // 3).
    ktAABB swept;
    edge.computeSweptAABB(swept, makeTransform(-3.0f, 0.0f, 0.0f), quarterTurn);
    EXPECT_VEC_NEAR(swept.lower, ktVec2(-3.0f, 0.0f), 1e-6f);
    EXPECT_VEC_NEAR(swept.upper, ktVec2(1.0f, 3.0f), 1e-6f);
    // Unlike a circle, an edge leaves the stored box alone.
    EXPECT_EQ(edge.maxX, 0.0f);
    EXPECT_EQ(edge.minY, 0.0f);
}

TEST(EdgeShape, SupportAndSweepRadiusUseTheCore) {
    ktEdge edge = makeEdge({0.0f, 0.0f}, {2.0f, 0.0f});
    ktTransform xf = makeTransform(0.0f, 0.0f, 0.0f);
    EXPECT_VEC_NEAR(edge.support(xf, {1.0f, 0.0f}), edge.coreVertex2, 0.0f);
    EXPECT_VEC_NEAR(edge.support(xf, {-1.0f, 0.0f}), edge.coreVertex1, 0.0f);
    // A tie goes to the second core vertex.
    EXPECT_VEC_NEAR(edge.support(xf, {0.0f, 1.0f}), edge.coreVertex2, 0.0f);
    EXPECT_VEC_NEAR(edge.firstVertex(makeTransform(1.0f, 0.0f, 0.0f)), edge.coreVertex1 + ktVec2(1.0f, 0.0f),
                    0.0f);

    // The radius is the distance from the given centre to the farther core vertex. The core runs
    // from (0.04, 0.04) to (1.96, 0.04), so a centre at (0, 0) picks the second vertex and one at
    // (2, 0) picks the first.
    edge.updateSweepRadius({0.0f, 0.0f});
    EXPECT_FLOAT_EQ(edge.sweepRadius, length(edge.coreVertex2));
    edge.updateSweepRadius({2.0f, 0.0f});
    EXPECT_FLOAT_EQ(edge.sweepRadius, length(edge.coreVertex1 - ktVec2(2.0f, 0.0f)));
    EXPECT_EQ(edge.worldCenter(), ktVec2());
}

// One ray in the edge's own frame. Lambda is the hit's position as a fraction of start to end, and
// maxLambda may exceed 1 to reach beyond the end: from (0, 4) towards (0, 2), y = 0 is met at
// lambda 2. For a miss the lambda field is not read.
struct RayCase {
    const char* name;
    ktVec2 start;
    ktVec2 end;
    float maxLambda;
    bool hit;
    float lambda;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class EdgeRay : public ::testing::TestWithParam<RayCase> {};

// The edge from (5, 0) to (-5, 0) faces up; it is hit only from its normal side, within its ends
// (give or take 100 floatEpsilon of its length) and within maxLambda.
TEST_P(EdgeRay, HitsOnlyFromTheNormalSideWithinTheEnds) {
    const RayCase& c = GetParam();
    ktEdge edge = makeEdge({5.0f, 0.0f}, {-5.0f, 0.0f});
    // Seen through a body turned a quarter and moved, so the world frame is exercised.
    ktTransform xf = makeTransform(1.0f, 2.0f, pi / 2.0f);
    auto toWorld = [&](ktVec2 p) { return mul(xf, p); };
    ktSegment segment{toWorld(c.start), toWorld(c.end)};
    // The start value -1 cannot be mistaken for a hit, as hits lie at zero or beyond, so it
    // reveals a miss that writes lambda. The normal likewise starts as something no unit vector
    // could equal.
    float lambda = -1.0f;
    ktVec2 normal(9.0f, 9.0f);
    ktSegmentCollide result = edge.testSegment(xf, lambda, normal, segment, c.maxLambda);
    if (!c.hit) {
        EXPECT_EQ(result, ktSegmentCollide::miss);
        EXPECT_EQ(lambda, -1.0f) << "a miss writes nothing";
        return;
    }
    ASSERT_EQ(result, ktSegmentCollide::hit);
    EXPECT_NEAR(lambda, c.lambda, 1e-5f);
    EXPECT_VEC_NEAR(normal, mul(xf.rotation, ktVec2(0.0f, 1.0f)), 1e-6f);
}

// Lambda follows from the heights: the slanted ray falls from y = 3 to -1 and meets y = 0 after 3
// of 4 units, hence 0.75. The ray that starts behind would need a negative lambda, and the
// parallel one has no crossing to divide for. The cases near the ends lie 0.001 to either side,
// further out than the tolerance reaches. Case names become test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeRay,
    ::testing::Values(RayCase{"down_through_the_middle", {0.0f, 1.0f}, {0.0f, -1.0f}, 1.0f, true, 0.5f},
                      RayCase{"up_from_behind", {0.0f, -1.0f}, {0.0f, 1.0f}, 1.0f, false, 0.0f},
                      RayCase{"just_past_the_first_end", {5.001f, 1.0f}, {5.001f, -1.0f}, 1.0f, false, 0.0f},
                      RayCase{"just_inside_the_first_end", {4.999f, 1.0f}, {4.999f, -1.0f}, 1.0f, true, 0.5f},
                      RayCase{"just_past_the_second_end", {-5.001f, 1.0f}, {-5.001f, -1.0f}, 1.0f, false, 0.0f},
                      RayCase{"just_inside_the_second_end", {-4.999f, 1.0f}, {-4.999f, -1.0f}, 1.0f, true, 0.5f},
                      RayCase{"slanted", {-2.0f, 3.0f}, {2.0f, -1.0f}, 1.0f, true, 0.75f},
                      RayCase{"stops_short", {0.0f, 1.0f}, {0.0f, -1.0f}, 0.49f, false, 0.0f},
                      RayCase{"reaches_with_a_longer_limit", {0.0f, 4.0f}, {0.0f, 2.0f}, 2.0f, true, 2.0f},
                      RayCase{"starts_behind", {0.0f, -0.5f}, {0.0f, -2.0f}, 1.0f, false, 0.0f},
                      RayCase{"parallel", {-3.0f, 1.0f}, {3.0f, 1.0f}, 1.0f, false, 0.0f}),
    [](const ::testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

// ---- Submerged area ----

TEST(EdgeSubmergedArea, IsTheSignedTriangleWithThePlanePoint) {
    ktVec2 up(0.0f, 1.0f);
    ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    // The area is half the cross product of the two ends taken relative to the plane point, after
    // cutting the edge at the surface. For (1, 0) to (3, 0) the offsets from (0, 1) are (1, -1)
    // and (3, -1), so the cross product is -1 + 3 = 2 and the area 1. The centroid is the mean of
    // the three corners, (4/3, 1/3). Reversing an edge changes the sign of the area but not the
    // centroid.
    struct Case {
        ktVec2 a, b;
        float area;
        ktVec2 centroid;
    };
    // Plane y = 1, plane point (0, 1).
    const Case cases[] = {
        {{1.0f, 0.0f}, {3.0f, 0.0f}, 1.0f, {4.0f / 3.0f, 1.0f / 3.0f}},  // wholly below
        {{1.0f, 0.0f}, {1.0f, 2.0f}, 0.5f, {2.0f / 3.0f, 2.0f / 3.0f}},  // second end cut off at (1, 1)
        {{1.0f, 2.0f}, {1.0f, 0.0f}, -0.5f, {2.0f / 3.0f, 2.0f / 3.0f}}, // first end cut off
    };
    for (const Case& c : cases) {
        ktEdge edge = makeEdge(c.a, c.b);
        ktVec2 centroid(9.0f, 9.0f);
        EXPECT_NEAR(edge.computeSubmergedArea(up, 1.0f, identity, centroid), c.area, 1e-6f);
        EXPECT_VEC_NEAR(centroid, c.centroid, 1e-6f);
    }

    // With both ends above the surface the centroid is not written, so a caller must not rely on
    // it when the area is zero.
    ktEdge above = makeEdge({0.0f, 1.5f}, {2.0f, 3.0f});
    ktVec2 untouched(9.0f, 9.0f);
    EXPECT_EQ(above.computeSubmergedArea(up, 1.0f, identity, untouched), 0.0f);
    EXPECT_VEC_NEAR(untouched, ktVec2(9.0f, 9.0f), 0.0f);
}

// The part of a polygon below y = level (Sutherland-Hodgman), with its area and centroid by the
// shoelace formulas.
void wetPart(const std::vector<ktVec2>& polygon, float level, double& area, ktVec2& centroid) {
    std::vector<ktVec2> kept;
    for (size_t i = 0; i < polygon.size(); ++i) {
        ktVec2 p = polygon[i];
        ktVec2 q = polygon[(i + 1) % polygon.size()];
        if (p.y < level) {
            kept.push_back(p);
        }
        // Exactly one end is strictly below the level here, so p.y and q.y differ and the division
        // cannot be by zero. A side rising from y = -1 to y = 3 crosses level 0 at (0 + 1) / 4 =
        // 0.25 of its length. A vertex exactly on the level counts as dry.
        if ((p.y < level) != (q.y < level)) {
            kept.push_back(p + ((level - p.y) / (q.y - p.y)) * (q - p));
        }
    }
    area = 0.0;
    double mx = 0.0;
    double my = 0.0;
    // Each side forms a triangle with the origin, of signed area c / 2 and centroid (a + b) / 3,
    // hence the factor c / 6 in the moments. If nothing was kept, the loop does not run and the
    // area stays 0.
    for (size_t i = 0; i < kept.size(); ++i) {
        ktVec2 a = kept[i];
        ktVec2 b = kept[(i + 1) % kept.size()];
        double c = static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        area += c / 2.0;
        mx += (a.x + b.x) * c / 6.0;
        my += (a.y + b.y) * c / 6.0;
    }
    // Counter-clockwise input gives a positive area. A fully dry polygon leaves the centroid
    // alone, and the caller tests the same condition before comparing it.
    if (area > 0.0) {
        centroid = ktVec2(static_cast<float>(mx / area), static_cast<float>(my / area));
    }
}

// Summed over a closed counter-clockwise chain, the pieces add up to the wet part of the enclosed
// region: the parts of the triangles that lie along the surface line have no area.
TEST(EdgeSubmergedArea, SumsToTheWetRegionOfAClosedChain) {
    Scene scene;
    ktBody* body = scene.body({3.0f, -1.0f}, 0.3f);
    std::vector<ktVec2> pentagon = {{-1.0f, -1.0f}, {1.5f, -1.2f}, {2.0f, 0.5f}, {0.0f, 2.0f}, {-1.5f, 0.5f}};
    ktEdgeDef def;
    def.vertices = pentagon;
    body->createShape(def);
    std::vector<ktVec2> world;
    for (const ktVec2& v : pentagon) {
        world.push_back(body->worldPoint(v));
    }

    // In world coordinates the turned pentagon spans y from about -2.25 to 0.91. Level -4
    // therefore leaves it dry, 5 covers it whole, and the three between cut through it.
    for (float level : {-4.0f, -2.0f, -1.0f, 0.3f, 5.0f}) {
        float area = 0.0f;
        ktVec2 moment;
        for (ktShape* s = body->shapeList; s != nullptr; s = s->next) {
            ktVec2 centroid;
            float a = static_cast<ktEdge*>(s)->computeSubmergedArea({0.0f, 1.0f}, level, body->transform, centroid);
            area += a;
            // Centroids have to be weighted by signed area before adding, so that triangles of
            // negative area take away what others count in excess. The sum is divided by the total
            // area below. A dry link has area 0 and drops out whatever its centroid holds.
            moment += a * centroid;
        }
        double expectedArea = 0.0;
        ktVec2 expectedCentroid;
        wetPart(world, level, expectedArea, expectedCentroid);
        EXPECT_NEAR(area, expectedArea, 1e-4) << "level " << level;
        if (expectedArea > 0.0) {
            EXPECT_VEC_NEAR((1.0f / area) * moment, expectedCentroid, 1e-4f) << "level " << level;
        }
    }
}

// ---- Chains ----

struct Chain {
    // What createShape returned, which is the first link built and not the head of the body's
    // list.
    ktEdge* first = nullptr;
    std::vector<ktEdge*> edges;  // in the order they were built
};

Chain buildChain(ktBody* body, std::vector<ktVec2> vertices, bool isLoop) {
    ktEdgeDef def;
    def.vertices = std::move(vertices);
    def.isLoop = isLoop;
    Chain chain;
    chain.first = static_cast<ktEdge*>(body->createShape(def));
    // The body links shapes at the head, so its list runs from the last edge built to the first.
    for (ktShape* s = body->shapeList; s != nullptr; s = s->next) {
        // The list may hold other shapes, such as the ball in OnlyEdgesMakeAStaticBody, and only
        // edges may be cast. Links of an earlier chain on the same body would be collected too, so
        // use one chain per body.
        if (s->type == ktShapeType::edge) {
            chain.edges.insert(chain.edges.begin(), static_cast<ktEdge*>(s));
        }
    }
    return chain;
}

TEST(EdgeChain, LoopOfNVerticesIsNEdgesJoinedInARing) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    std::vector<ktVec2> v = {{0.0f, 0.0f}, {4.0f, 0.0f}, {5.0f, 3.0f}, {2.0f, 5.0f}, {-1.0f, 3.0f}};
    Chain chain = buildChain(body, v, true);

    ASSERT_EQ(body->shapeCount, 5);
    ASSERT_EQ(chain.edges.size(), 5u);
    EXPECT_EQ(chain.first, chain.edges.front());
    // The closing link comes first: from the last vertex to vertex 0, then along the array.
    for (size_t i = 0; i < v.size(); ++i) {
        // Adding v.size() before taking 1 away keeps the unsigned index from wrapping at i = 0: (0
        // + 5 - 1) % 5 = 4, so the first link runs from vertex 4 to vertex 0.
        const ktEdge* e = chain.edges[i];
        EXPECT_VEC_NEAR(e->vertex1, v[(i + v.size() - 1) % v.size()], 0.0f) << "edge " << i;
        EXPECT_VEC_NEAR(e->vertex2, v[i], 0.0f) << "edge " << i;
        EXPECT_EQ(e->nextEdge, chain.edges[(i + 1) % v.size()]) << "edge " << i;
        EXPECT_EQ(e->prevEdge, chain.edges[(i + v.size() - 1) % v.size()]) << "edge " << i;
        EXPECT_EQ(e->body, body);
        EXPECT_NE(e->proxyId, nullProxy) << "every link is in the broad phase";
        EXPECT_GT(e->sweepRadius, 0.0f);
    }
}

TEST(EdgeChain, OpenChainOfNVerticesIsNMinusOneEdgesWithFreeOuterEnds) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    std::vector<ktVec2> v = {{0.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 1.0f}};
    Chain chain = buildChain(body, v, false);

    ASSERT_EQ(body->shapeCount, 2);
    ktEdge* a = chain.edges[0];
    ktEdge* b = chain.edges[1];
    EXPECT_EQ(chain.first, a);
    EXPECT_VEC_NEAR(a->vertex1, v[0], 0.0f);
    EXPECT_VEC_NEAR(b->vertex2, v[2], 0.0f);
    EXPECT_EQ(a->nextEdge, b);
    EXPECT_EQ(b->prevEdge, a);
    EXPECT_EQ(a->prevEdge, nullptr);
    EXPECT_EQ(b->nextEdge, nullptr);

    // The open ends keep what the constructor gave them.
    ktEdge lone = makeEdge(v[0], v[1]);
    EXPECT_VEC_NEAR(a->cornerDir1, a->normal, 0.0f);
    EXPECT_VEC_NEAR(a->coreVertex1, lone.coreVertex1, 0.0f);
    EXPECT_FALSE(a->cornerConvex1);
    EXPECT_VEC_NEAR(b->cornerDir2, -b->normal, 0.0f);
    EXPECT_FALSE(b->cornerConvex2);
}

TEST(EdgeChain, TooFewVerticesBuildNothing) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    // A refused definition returns null and must leave the body's count and list unchanged. An
    // open chain with one vertex has no second end to join.
    ktEdgeDef emptyLoop;
    EXPECT_EQ(body->createShape(emptyLoop), nullptr);
    ktEdgeDef singlePoint;
    singlePoint.isLoop = false;
    singlePoint.vertices = {{1.0f, 1.0f}};
    EXPECT_EQ(body->createShape(singlePoint), nullptr);
    EXPECT_EQ(body->shapeCount, 0);
    EXPECT_EQ(body->shapeList, nullptr);
}

// Both cases hold the same square and differ only in vertex order, which alone decides the side
// the normals face.
struct WindingCase {
    const char* name;
    std::vector<ktVec2> square;
    bool outward;
};

void PrintTo(const WindingCase& c, std::ostream* os) { *os << c.name; }

class EdgeChainWinding : public ::testing::TestWithParam<WindingCase> {};

// A counter-clockwise loop faces out with every corner convex; a clockwise one faces in with none.
// Either way each joint shares one core point lying toiSlop behind both edges, and the corner
// direction bisects the two edge directions.
TEST_P(EdgeChainWinding, NormalsCornersAndSharedCores) {
    const WindingCase& c = GetParam();
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    Chain chain = buildChain(body, c.square, true);
    ASSERT_EQ(chain.edges.size(), 4u);

    ktVec2 center(1.0f, 1.0f);
    for (const ktEdge* e : chain.edges) {
        ktVec2 mid = 0.5f * (e->vertex1 + e->vertex2);
        // The offset from the square's centre to the edge's midpoint points outward. For the
        // counter-clockwise bottom edge it is (0, -1), as is the normal, so the product is 1; for
        // the clockwise edge from (0, 0) to (0, 2) the normal (1, 0) meets (-1, 0) and gives -1.
        EXPECT_EQ(dot(e->normal, mid - center) > 0.0f, c.outward);
        EXPECT_EQ(e->cornerConvex1, c.outward);
        EXPECT_EQ(e->cornerConvex2, c.outward);

        const ktEdge* n = e->nextEdge;
        EXPECT_VEC_NEAR(e->coreVertex2, n->coreVertex1, 0.0f);
        EXPECT_NEAR(lineDistance(*e, e->coreVertex2), -toiSlop, 1e-6f);
        EXPECT_NEAR(lineDistance(*n, n->coreVertex1), -toiSlop, 1e-6f);
        EXPECT_VEC_NEAR(e->cornerDir2, n->cornerDir1, 0.0f);
        EXPECT_NEAR(length(e->cornerDir2), 1.0f, 1e-6f);
        // Equal products with two unit directions mean equal angles to both. At the corner between
        // directions (1, 0) and (0, 1), a corner direction of (0.707, 0.707) gives 0.707 each
        // time.
        EXPECT_NEAR(dot(e->cornerDir2, e->direction), dot(e->cornerDir2, n->direction), 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeChainWinding,
    ::testing::Values(
        WindingCase{"counter_clockwise", {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}}, true},
        WindingCase{"clockwise", {{0.0f, 0.0f}, {0.0f, 2.0f}, {2.0f, 2.0f}, {2.0f, 0.0f}}, false}),
    [](const ::testing::TestParamInfo<WindingCase>& info) { return std::string(info.param.name); });

// The corner rule on its own, for turns of every size and sign, also across the +-pi seam of atan2.
TEST(EdgeChainCorner, CoresMeetBehindBothEdgesForAnyTurn) {
    for (float heading : {0.0f, 2.9f, -2.9f}) {
        for (float turn : {-2.0f, -0.7f, 0.4f, 1.2f, 2.5f}) {
            ktVec2 dirA(std::cos(heading), std::sin(heading));
            ktVec2 dirB(std::cos(heading + turn), std::sin(heading + turn));
            ktVec2 joint(1.0f, -2.0f);
            ktEdge a = makeEdge(joint - 3.0f * dirA, joint);
            ktEdge b = makeEdge(joint, joint + 2.0f * dirB);
            // The call takes the heading of the first edge and returns that of the second, ready
            // to pass on to the next joint. Across the seam the raw difference misleads: heading
            // 2.9 with turn 0.4 comes back from atan2 as about -2.98, a difference of -5.88 that
            // must still count as a left turn of 0.4.
            float angleB = connectEdges(&a, &b, std::atan2(dirA.y, dirA.x));

            EXPECT_FLOAT_EQ(angleB, std::atan2(b.direction.y, b.direction.x));
            EXPECT_EQ(a.nextEdge, &b);
            EXPECT_EQ(b.prevEdge, &a);
            EXPECT_VEC_NEAR(a.coreVertex2, b.coreVertex1, 0.0f);
            EXPECT_NEAR(lineDistance(a, a.coreVertex2), -toiSlop, 1e-5f) << heading << " " << turn;
            EXPECT_NEAR(lineDistance(b, b.coreVertex1), -toiSlop, 1e-5f) << heading << " " << turn;
            // A left turn (the normal is on the right) makes an outward corner.
            EXPECT_EQ(a.cornerConvex2, turn > 0.0f) << heading << " " << turn;
            EXPECT_EQ(b.cornerConvex1, turn > 0.0f);
            // The far ends are untouched.
            EXPECT_EQ(a.prevEdge, nullptr);
            EXPECT_EQ(b.nextEdge, nullptr);
        }
    }
}

TEST(EdgeChain, OnlyEdgesMakeAStaticBody) {
    Scene scene;
    ktBody* body = scene.body({0.0f, 0.0f});
    ktCircleDef ball(1.0f, 0.5f);
    body->createShape(ball);
    body->setMassFromShapes();
    ASSERT_FALSE(body->isStatic);
    float massWithBall = body->mass;

    buildChain(body, {{-3.0f, 0.0f}, {3.0f, 0.0f}}, false);
    // Mass is taken again with both kinds of shape present. The comparison can be exact because
    // the links add exactly zero.
    body->setMassFromShapes();
    EXPECT_EQ(body->mass, massWithBall) << "edges weigh nothing";

    Scene other;
    ktBody* ground = other.body({0.0f, 0.0f});
    buildChain(ground, {{-3.0f, 0.0f}, {0.0f, 1.0f}, {3.0f, 0.0f}}, false);
    ground->setMassFromShapes();
    EXPECT_TRUE(ground->isStatic);
}

// Edges have no area, so buoyancy sees a body's other shapes only.
TEST(EdgeBuoyancy, EdgesAddNoLift) {
    // Returns the body's force after a single evaluate, with no world step in between. The chain
    // is a closed counter-clockwise loop, whose pieces can add up to a real wet area as the sum
    // test above shows, yet it must not change the force.
    auto liftOn = [](bool withCircle, bool withEdges) {
        Scene scene({0.0f, -10.0f});
        ktBody* body = scene.body({0.0f, 0.0f});
        if (withCircle) {
            testscene::addCircle(body, 1.0f);
        }
        if (withEdges) {
            buildChain(body, {{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}}, true);
        }
        body->setMassFromShapes();
        ktBuoyancy buoyancy;
        buoyancy.body = body;
        buoyancy.active = true;
        buoyancy.density = 2.0f;
        buoyancy.linearDrag = 0.5f;
        buoyancy.angularDrag = 0.5f;
        buoyancy.liftDirection = {0.0f, -1.0f};
        buoyancy.surfaceLevel = 0.5f;
        buoyancy.evaluate();
        return body->force;
    };
    ktVec2 circleOnly = liftOn(true, false);
    // Without a real lift from the circle, the next comparison could pass with both forces at
    // zero.
    ASSERT_GT(circleOnly.y, 0.0f);
    EXPECT_VEC_NEAR(liftOn(true, true), circleOnly, 1e-5f);
    EXPECT_VEC_NEAR(liftOn(false, true), ktVec2(), 0.0f);
}

}  // namespace
