#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "convex_reference.h"
#include "geometry_helpers.h"
#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "placed_shapes.h"

namespace {

constexpr float pi = 3.14159265f;
constexpr float tolerance = 1e-5f;

ktVec2 rotate(const ktVec2& v, float angle) { return mul(ktMat2x2::fromAngle(angle), v); }

// Both anchors must name the same world point, the one expected.
void expectAnchorsAt(const ktManifoldPoint& mp, const ktBody& body1, const ktBody& body2, const ktVec2& position) {
    EXPECT_VEC_NEAR(body1.worldPoint(mp.localAnchor1), position, tolerance);
    EXPECT_VEC_NEAR(body2.worldPoint(mp.localAnchor2), position, tolerance);
}

void expectId(const ktContactID& id, int reference, int edge, int vertex, int flipped) {
    EXPECT_EQ(id.referenceEdge, reference);
    EXPECT_EQ(id.incidentEdge, edge);
    EXPECT_EQ(id.incidentVertex, vertex);
    EXPECT_EQ(id.flipped, flipped);
}

// Replaces a polygon's outline by a regular n-gon of circumradius 1 about the origin, whose edge
// `faceEdge` has its outward normal at `faceAngle`. Validation would refuse n > 181 (every turn must
// reach 2 degrees), so this is the only way to reach feature indices above 255.
void reshapeAsRegular(ktPolygon& polygon, int n, int faceEdge, float faceAngle) {
    double phase = faceAngle - 2.0 * std::numbers::pi * (faceEdge + 0.5) / n;
    polygon.vertices.clear();
    polygon.normals.clear();
    for (int i = 0; i < n; ++i) {
        double a = phase + 2.0 * std::numbers::pi * i / n;
        polygon.vertices.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    for (int i = 0; i < n; ++i) {
        double a = phase + 2.0 * std::numbers::pi * (i + 0.5) / n;
        polygon.normals.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    polygon.coreVertices = polygon.vertices;
    polygon.vertexCount = n;
    polygon.centroid = {0.0f, 0.0f};
}

TEST(CollideCircles, TableOfPlacements) {
    struct Case {
        const char* name;
        ktVec2 centre1;
        float radius1;
        float angle1;
        ktVec2 centre2;
        float radius2;
        float angle2;
        bool touching;
        ktVec2 normal;
        float separation;
        ktVec2 position;
    };
    const Case cases[] = {
        {"overlap", {0, 0}, 1, 0, {1.5f, 0}, 1, 0, true, {1, 0}, -0.5f, {0.75f, 0}},
        {"touch", {0, 0}, 1, 0, {2, 0}, 1, 0, true, {1, 0}, 0.0f, {1, 0}},
        {"apart", {0, 0}, 1, 0, {2.5f, 0}, 1, 0, false, {}, 0, {}},
        {"same centre", {3, -1}, 1, 1.0f, {3, -1}, 0.5f, 2.0f, true, {0, 1}, -1.5f, {3, -0.75f}},
        {"diagonal, radii differ", {1, 1}, 1, -2.0f, {1.6f, 1.8f}, 0.5f, 3.0f, true, {0.6f, 0.8f}, -0.5f,
         {1.45f, 1.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each circle sits off its body's origin, so the body transforms take part.
        const ktVec2 local(0.5f, 0.0f);
        PlacedCircle a(circleDef(c.radius1, local), c.centre1 - rotate(local, c.angle1), c.angle1);
        PlacedCircle b(circleDef(c.radius2, local), c.centre2 - rotate(local, c.angle2), c.angle2);
        ktManifold m;
        collideCircles(m, &a.shape, &b.shape);
        ASSERT_EQ(m.pointCount, c.touching ? 1 : 0);
        if (!c.touching) {
            continue;
        }
        EXPECT_VEC_NEAR(m.normal, c.normal, tolerance);
        EXPECT_NEAR(m.points[0].separation, c.separation, tolerance);
        EXPECT_EQ(m.points[0].id.key, 0);
        expectAnchorsAt(m.points[0], a.body, b.body, c.position);
    }
}

TEST(CollidePolygonAndCircle, FacesCornersAndInsideOfABox) {
    struct Case {
        const char* name;
        ktVec2 centreLocal;  // in the box's frame
        float radius;
        bool touching;
        ktVec2 normalLocal;
        float separation;
        int incidentEdge;
        int incidentVertex;
        float boxAngle = 0.7f;
    };
    const float r2 = std::sqrt(0.5f);
    const float n12 = 1.0f / std::sqrt(5.0f);
    const Case cases[] = {
        {"face", {1.25f, 0}, 0.5f, true, {1, 0}, -0.25f, 1, 255},
        // Unturned, so that the centre lies exactly on the touching distance.
        {"touching face", {1.5f, 0}, 0.5f, true, {1, 0}, 0.0f, 1, 255, 0.0f},
        {"beyond face", {1.6f, 0}, 0.5f, false, {}, 0, 0, 0},
        // On the face there is no direction from the face to the centre: it counts as inside.
        {"centre on the face", {1.0f, 0.3f}, 0.5f, true, {1, 0}, -0.5f, 1, 255, 0.0f},
        {"corner past the edge's end", {1.3f, 1.3f}, 0.5f, true, {r2, r2}, 0.3f * std::sqrt(2.0f) - 0.5f, 255, 2},
        {"corner before the edge's start", {1.2f, 1.4f}, 0.5f, true, {n12, 2 * n12}, std::sqrt(0.2f) - 0.5f, 255, 2},
        {"beyond the corner's rounding", {1.4f, 1.4f}, 0.5f, false, {}, 0, 0, 0},
        {"centre inside, right face nearest", {0.5f, 0.2f}, 0.25f, true, {1, 0}, -0.75f, 1, 255},
        {"centre inside, bottom face nearest", {0.1f, -0.7f}, 0.3f, true, {0, -1}, -0.6f, 0, 255},
    };
    const ktVec2 boxPosition(2.0f, -1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedPolygon box(boxDef(1, 1), boxPosition, c.boxAngle);
        ktVec2 centre = box.body.worldPoint(c.centreLocal);
        PlacedCircle ball(circleDef(c.radius), centre, -0.3f);
        ktManifold m;
        collidePolygonAndCircle(m, &box.shape, &ball.shape);
        ASSERT_EQ(m.pointCount, c.touching ? 1 : 0);
        if (!c.touching) {
            continue;
        }
        ktVec2 normal = box.body.worldVector(c.normalLocal);
        EXPECT_VEC_NEAR(m.normal, normal, tolerance);
        EXPECT_NEAR(m.points[0].separation, c.separation, tolerance);
        expectId(m.points[0].id, 0, c.incidentEdge, c.incidentVertex, 0);
        // The point is the circle's surface point deepest along the normal.
        expectAnchorsAt(m.points[0], box.body, ball.body, centre - c.radius * normal);
    }
}

TEST(CollidePolygonAndCircle, FeatureIndicesKeepTheirLow8Bits) {
    PlacedPolygon polygon(boxDef(1, 1), {0, 0});
    reshapeAsRegular(polygon.shape, 300, 260, 0.4f);
    const std::vector<ktVec2>& v = polygon.shape.vertices;

    // Off the middle of face 260.
    ktVec2 middle = 0.5f * (v[260] + v[261]);
    PlacedCircle faceBall(circleDef(0.2f), middle + 0.1f * polygon.shape.normals[260]);
    ktManifold m;
    collidePolygonAndCircle(m, &polygon.shape, &faceBall.shape);
    ASSERT_EQ(m.pointCount, 1);
    expectId(m.points[0].id, 0, 260 & 0xFF, 255, 0);

    // Centre inside, nearest face 260.
    PlacedCircle insideBall(circleDef(0.05f), 0.9f * middle);
    collidePolygonAndCircle(m, &polygon.shape, &insideBall.shape);
    ASSERT_EQ(m.pointCount, 1);
    expectId(m.points[0].id, 0, 260 & 0xFF, 255, 0);

    // Beyond vertex 270, nudged to either side so that it is reached as the end of face 269 or as the
    // start of face 270.
    const float edgeAngle = 2.0f * pi / 300;
    for (float nudge : {-0.02f * edgeAngle, 0.02f * edgeAngle}) {
        SCOPED_TRACE(nudge);
        PlacedCircle cornerBall(circleDef(0.2f), rotate(1.1f * v[270], nudge));
        collidePolygonAndCircle(m, &polygon.shape, &cornerBall.shape);
        ASSERT_EQ(m.pointCount, 1);
        expectId(m.points[0].id, 0, 255, 270 & 0xFF, 0);
        EXPECT_NEAR(m.points[0].separation, -0.1f, 1e-4f);
    }
}

TEST(ClipSegmentToLine, KeepsTheInnerPartAndNamesTheCrossing) {
    constexpr int startId = 10;
    constexpr int endId = 11;
    struct Case {
        const char* name;
        ktVec2 start;
        ktVec2 end;
        float offset;
        int count;
        ktVec2 points[2];
        int ids[2];  // incidentEdge of the output ids
    };
    const Case cases[] = {
        {"both inside", {0, 0}, {2, 0}, 3, 2, {{0, 0}, {2, 0}}, {startId, endId}},
        {"both outside", {0, 0}, {2, 0}, -1, 0, {}, {}},
        {"end outside: the crossing takes the end's id", {0, 0}, {2, 0}, 1, 2, {{0, 0}, {1, 0}}, {startId, endId}},
        {"start outside: the crossing takes the start's id", {2, 0}, {0, 0}, 1, 2, {{0, 0}, {1, 0}}, {endId, startId}},
        {"end on the line counts as inside", {0, 0}, {2, 0}, 2, 2, {{0, 0}, {2, 0}}, {startId, endId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktClipVertex in[2];
        in[0].point = c.start;
        in[0].id = ktContactID(7, startId, 0, 0);
        in[1].point = c.end;
        in[1].id = ktContactID(7, endId, 1, 0);
        ktClipVertex out[2];
        ASSERT_EQ(clipSegmentToLine(out, in, {1, 0}, c.offset), c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_VEC_NEAR(out[i].point, c.points[i], tolerance);
            EXPECT_EQ(out[i].id.incidentEdge, c.ids[i]);
            EXPECT_EQ(out[i].id.referenceEdge, 7);
        }
    }
}

// A regular 40-gon of circumradius 1 whose edge 10 faces +y and edge 30 faces -y, against a long bar
// whose centre lies far off to the right: the edge facing the bar's centre is not the best one, so
// the search has to climb along the outline (counter-clockwise for a bar above, clockwise below).
TEST(FindMaxSeparation, ClimbsToTheBestEdge) {
    std::vector<ktVec2> vertices;
    for (int i = 0; i < 40; ++i) {
        double a = -std::numbers::pi / 40 + 2.0 * std::numbers::pi * i / 40;
        vertices.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    ktPolygon gon(ktPolyDef(1.0f, vertices));
    ktPolygon bar(boxDef(5.0f, 0.1f));
    const float apothem = std::cos(pi / 40);
    struct Case {
        const char* name;
        float barCentreY;  // the bar spans x from 0 to 10
        int edge;
        float separation;
    };
    const Case cases[] = {
        {"bar above, overlapping", 0.95f + 0.1f, 10, 0.95f - apothem},
        {"bar below, overlapping", -0.95f - 0.1f, 30, 0.95f - apothem},
        {"bar above, apart", 1.4f + 0.1f, -1, 1.4f - apothem},
        {"bar below, apart", -1.4f - 0.1f, -1, 1.4f - apothem},
    };
    const ktTransform xfGon = makeTransform(0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ktTransform xfBar = makeTransform(5, c.barCentreY, 0);
        int edge = -1;
        float s = findMaxSeparation(edge, &gon, xfGon, &bar, xfBar);
        if (c.edge >= 0) {
            EXPECT_EQ(edge, c.edge);
            EXPECT_NEAR(s, c.separation, 1e-5f);
        } else {
            // Apart: some separating edge is found; the edge index is not written.
            EXPECT_GT(s, 0.0f);
            EXPECT_LE(s, c.separation + 1e-5f);
            EXPECT_EQ(edge, -1);
        }
    }
}

struct ExpectedPoint {
    ktVec2 position;
    float separation;
    ktContactID id;
};

struct BoxPairCase {
    std::string name;
    ktVec2 positionA;
    float angleA;
    ktVec2 positionB;
    float angleB;
    int pointCount;
    ktVec2 normal;
    ExpectedPoint points[2];
    // Turned placements put clipped ends within rounding of the side lines, so which end the clip keeps
    // and which it recomputes (and with it the order) is not fixed.
    bool anyOrder = false;
};

std::vector<BoxPairCase> boxPairCases() {
    std::vector<BoxPairCase> cases = {
        {"shifted (1.9, 0)", {0, 0}, 0, {1.9f, 0}, 0, 2, {1, 0},
         {{{0.9f, 1}, -0.1f, {1, 3, 0, 0}}, {{0.9f, -1}, -0.1f, {1, 0, 1, 0}}}},
        {"partly stacked: one point is clipped", {0, 0}, 0, {1.5f, 1.95f}, 0, 2, {0, 1},
         {{{0.5f, 0.95f}, -0.05f, {2, 0, 0, 0}}, {{1.0f, 0.95f}, -0.05f, {2, 1, 1, 0}}}},
        {"apart", {0, 0}, 0, {2.1f, 0}, 0, 0, {}, {}},
        {"corners apart", {0, 0}, 0, {2.05f, 2.05f}, 0, 0, {}, {}},
        {"diamond's tip short of a face", {0, 0}, 0, {1 + std::sqrt(2.0f) + 0.01f, 0}, pi / 4, 0, {}, {}},
    };
    // A corner of a turned box dips 0.1 into B's left face: B's face is the reference (flipped).
    const float angle = 40.0f * pi / 180.0f;
    ktVec2 corner = rotate({1, -1}, angle);
    cases.push_back({"corner into B's face", {0, 0}, angle, {corner.x - 0.1f + 1, 0}, 0, 1, {1, 0},
                     {{corner, -0.1f, {3, 1, 0, 1}}, {}}});
    // The first case turned as a whole.
    for (float theta : {0.3f, 2.0f, -2.5f}) {
        cases.push_back({"shifted (1.9, 0), turned by " + std::to_string(theta), {0, 0}, theta,
                         rotate({1.9f, 0}, theta), theta, 2, rotate({1, 0}, theta),
                         {{rotate({0.9f, 1}, theta), -0.1f, {1, 3, 0, 0}},
                          {rotate({0.9f, -1}, theta), -0.1f, {1, 0, 1, 0}}},
                         true});
    }
    return cases;
}

TEST(CollidePolygons, TableOfBoxPairs) {
    for (const BoxPairCase& c : boxPairCases()) {
        SCOPED_TRACE(c.name);
        PlacedPolygon a(boxDef(1, 1), c.positionA, c.angleA);
        PlacedPolygon b(boxDef(1, 1), c.positionB, c.angleB);
        ktManifold m;
        collidePolygons(m, &a.shape, &b.shape);
        ASSERT_EQ(m.pointCount, c.pointCount);
        if (c.pointCount > 0) {
            EXPECT_VEC_NEAR(m.normal, c.normal, tolerance);
        }
        for (int i = 0; i < c.pointCount; ++i) {
            SCOPED_TRACE(i);
            const ExpectedPoint& e = c.points[i];
            int j = i;
            if (c.anyOrder && m.points[j].id.incidentVertex != e.id.incidentVertex) {
                j = 1 - i;
            }
            EXPECT_NEAR(m.points[j].separation, e.separation, tolerance);
            expectAnchorsAt(m.points[j], a.body, b.body, e.position);
            expectId(m.points[j].id, e.id.referenceEdge, e.id.incidentEdge, e.id.incidentVertex, e.id.flipped);
        }
    }
}

// Box A turned by theta at the origin, unturned box B to its right with its left face sepB from A's
// right corner: A's right face then separates by (x - 1) cos(theta) - sin(theta) - 1, where x is B's centre.
TEST(CollidePolygons, ReferenceFacePrefersAUnlessBIsClearlyBetter) {
    struct Case {
        const char* name;
        float theta;
        float separationB;
        int flip;
    };
    const Case cases[] = {
        // B is better by 4e-4, under the absolute allowance but above the relative one.
        {"shallow, B slightly better", 0.02f, -0.0001f, 0},
        // B is better by 5e-3, above the absolute allowance but under the relative one.
        {"deep, B slightly better", 0.0816f, -0.5f, 0},
        {"B clearly better", 0.3f, -0.35f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 1 + std::cos(c.theta) + std::sin(c.theta) + c.separationB;
        PlacedPolygon a(boxDef(1, 1), {0, 0}, c.theta);
        PlacedPolygon b(boxDef(1, 1), {x, 0});
        ktManifold m;
        collidePolygons(m, &a.shape, &b.shape);
        ASSERT_GT(m.pointCount, 0);
        ktVec2 normal = c.flip == 1 ? ktVec2(1, 0) : rotate({1, 0}, c.theta);
        EXPECT_VEC_NEAR(m.normal, normal, tolerance);
        for (int i = 0; i < m.pointCount; ++i) {
            EXPECT_EQ(m.points[i].id.flipped, c.flip);
            EXPECT_EQ(m.points[i].id.referenceEdge, c.flip == 1 ? 3 : 1);  // B's left face, A's right face
        }
    }
}

TEST(CollidePolygons, FeatureIndicesKeepTheirLow8Bits) {
    const float apothem = std::cos(pi / 300);
    {
        SCOPED_TRACE("incident edge 270 of a 300-gon resting on a box");
        PlacedPolygon box(boxDef(1, 1), {0, 0});
        PlacedPolygon gon(boxDef(1, 1), {0, 1 + apothem - 0.001f});
        reshapeAsRegular(gon.shape, 300, 270, -pi / 2);
        ktManifold m;
        collidePolygons(m, &box.shape, &gon.shape);
        ASSERT_EQ(m.pointCount, 2);
        expectId(m.points[0].id, 2, 270 & 0xFF, 0, 0);
        expectId(m.points[1].id, 2, 271 & 0xFF, 1, 0);
        EXPECT_NEAR(m.points[0].separation, -0.001f, 1e-5f);
    }
    {
        SCOPED_TRACE("small box on reference face 270 of a 300-gon");
        PlacedPolygon gon(boxDef(1, 1), {0, 0});
        reshapeAsRegular(gon.shape, 300, 270, pi / 2);
        PlacedPolygon box(boxDef(0.008f, 0.008f), {0, apothem + 0.008f - 0.001f});
        ktManifold m;
        collidePolygons(m, &gon.shape, &box.shape);
        ASSERT_EQ(m.pointCount, 2);
        expectId(m.points[0].id, 270 & 0xFF, 0, 0, 0);
        expectId(m.points[1].id, 270 & 0xFF, 1, 1, 0);
        EXPECT_VEC_NEAR(m.normal, ktVec2(0, 1), tolerance);
    }
}

// Convex polygons are apart exactly when an edge line of one separates them; the separation search
// must then find such an edge. Touching pairs must give consistent points.
TEST(CollidePolygons, RandomPairsAgreeWithSeparatingEdges) {
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        PlacedPolygon a(randomPolygonDef(rng), {0, 0});
        PlacedPolygon b(randomPolygonDef(rng), {0, 0});
        a.body.transform = randomTransform(rng, 1.5f);
        b.body.transform = randomTransform(rng, 1.5f);
        ktManifold m;
        collidePolygons(m, &a.shape, &b.shape);
        bool separated = outlinesSeparated(worldOutline(a.shape, a.body.transform),
                                           worldOutline(b.shape, b.body.transform));
        if (separated) {
            EXPECT_EQ(m.pointCount, 0);
            continue;
        }
        for (int i = 0; i < m.pointCount; ++i) {
            EXPECT_NEAR(length(m.normal), 1.0f, 1e-5f);
            const ktManifoldPoint& mp = m.points[i];
            EXPECT_LE(mp.separation, 0.0f);
            EXPECT_VEC_NEAR(a.body.worldPoint(mp.localAnchor1), b.body.worldPoint(mp.localAnchor2), 1e-4f);
        }
    }
}

}  // namespace

// The public operations given one polygon at two transforms answer as for two copies of it.
TEST(PolygonSeparationOperations, OnePolygonAtTwoTransformsActsAsTwoCopies) {
    const ktPolygon box(boxDef(1.0f, 0.5f));
    const ktPolygon copy(boxDef(1.0f, 0.5f));
    const ktTransform xf1 = makeTransform(0, 0, 0.3f);
    const ktTransform xfs[] = {makeTransform(1.2f, 0.4f, -0.7f), makeTransform(0.5f, -0.6f, 1.9f),
                               makeTransform(3.0f, 0.0f, 0.1f)};
    for (const ktTransform& xf2 : xfs) {
        for (int edge = 0; edge < box.vertexCount; ++edge) {
            EXPECT_EQ(edgeSeparation(&box, xf1, edge, &box, xf2), edgeSeparation(&box, xf1, edge, &copy, xf2));
            ktClipVertex same[2];
            ktClipVertex apart[2];
            findIncidentEdge(same, &box, xf1, edge, &box, xf2);
            findIncidentEdge(apart, &box, xf1, edge, &copy, xf2);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(same[i].point.x, apart[i].point.x);
                EXPECT_EQ(same[i].point.y, apart[i].point.y);
                EXPECT_EQ(same[i].id.incidentEdge, apart[i].id.incidentEdge);
            }
        }
        int sameEdge = -1;
        int apartEdge = -1;
        EXPECT_EQ(findMaxSeparation(sameEdge, &box, xf1, &box, xf2), findMaxSeparation(apartEdge, &box, xf1, &copy, xf2));
        EXPECT_EQ(sameEdge, apartEdge);
    }
}
