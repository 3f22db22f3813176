/*
 * Checks the polygon shape from its definition up to its use on a body, by comparing it with
 * hand-derived values and with slower independent calculations. One table of convex
 * counter-clockwise shapes with closed-form mass properties feeds the tests on mass, normals, core
 * vertices and both kinds of bounding box, so a new row there is picked up by each of them.
 * Polygons are built through one helper that passes a definition to the constructor, which does
 * the validation and may throw. Normals, core vertices and the centroid are ready after
 * construction, while the area waits for computeMass. Random tests use fixed seeds and so repeat
 * the same inputs on each run with the same library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry_helpers.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"

namespace {

constexpr float pi = 3.14159265f;

// The vertex list is taken by value and moved into the definition. Errors thrown by the
// constructor pass straight through, which the tests of invalid definitions depend on.
ktPolygon makePolygon(std::vector<ktVec2> vertices, float density = 1.0f) {
    return ktPolygon(ktPolyDef(density, std::move(vertices)));
}

// Fills a throwaway definition and returns its corners, so the tests use the same corner order as
// real boxes: counter-clockwise from the lower left. With half sizes 1 and 1 that is (-1, -1), (1,
// -1), (1, 1), (-1, 1) before the turn and the shift.
std::vector<ktVec2> box(float halfWidth, float halfHeight, ktVec2 center = {}, float angle = 0.0f) {
    ktPolyDef def(1.0f, {});
    def.setAsBox(halfWidth, halfHeight, center, angle);
    return def.vertices;
}

std::vector<ktVec2> regular(int n, float radius, ktVec2 center = {}, float phase = 0.0f) {
    std::vector<ktVec2> v;
    for (int i = 0; i < n; ++i) {
        // The angle grows with i, which makes the order counter-clockwise as the polygon
        // constructor requires. For n = 6 the steps are 60 degrees, and phase turns the first
        // vertex away from the +x direction.
        float a = phase + 2.0f * pi * static_cast<float>(i) / static_cast<float>(n);
        v.push_back(center + radius * ktVec2(std::cos(a), std::sin(a)));
    }
    return v;
}

// A polygon with its mass properties worked out by hand (density 1).
struct MassCase {
    const char* name;
    std::vector<ktVec2> vertices;
    float area;
    ktVec2 centroid;
    // Includes the share that comes from the centroid's distance to the origin, so it differs from
    // the inertia about the centroid for the offset shapes.
    float inertia;  // about the body origin
};

MassCase triangleCase(const char* name, ktVec2 a, ktVec2 b, ktVec2 c) {
    // Signed: positive only when a, b, c run counter-clockwise. For (0, 0), (3, 0), (0, 4) it is
    // 0.5 * 12 = 6.
    float area = 0.5f * cross(b - a, c - a);
    // Second moment of a triangle about the origin: A/6 of the sum of all |p|^2 and pairwise dot products.
    float sum = dot(a, a) + dot(b, b) + dot(c, c) + dot(a, b) + dot(b, c) + dot(c, a);
    // For the same right triangle the sum is 9 + 16 = 25, so the inertia is 6 / 6 * 25 = 25 and
    // the centroid is (1, 4/3).
    return {name, {a, b, c}, area, (1.0f / 3.0f) * (a + b + c), area / 6.0f * sum};
}

MassCase rectangleCase(const char* name, float hw, float hh, ktVec2 center, float angle) {
    float area = 4.0f * hw * hh;
    // The sides are twice the half sizes, hence the factors of 4 in w^2 + h^2. For half sizes 1
    // and 1 this gives 4 * (4 + 4) / 12 = 8/3. The angle plays no part, because turning a shape
    // about its own centre leaves this value alone.
    float own = area * (4.0f * hw * hw + 4.0f * hh * hh) / 12.0f;
    // The parallel axis theorem moves the inertia from the centre to the body origin: a 2 by 2 box
    // at (3, 0) gains 4 * 9 = 36.
    return {name, box(hw, hh, center, angle), area, center, own + area * lengthSquared(center)};
}

MassCase regularCase(const char* name, int n, float radius, ktVec2 center) {
    // The polygon is n equal triangles from the centre, each with two sides of length radius and
    // an angle of 2 pi / n between them.
    float area = 0.5f * n * radius * radius * std::sin(2.0f * pi / n);
    float c = std::cos(pi / n);
    // Closed form about the centre. A square with radius sqrt(2) has area 4 and c^2 = 1/2, so it
    // gives 4 * 2 / 6 * 2 = 8/3, the same as the rectangle formula.
    float own = area * radius * radius / 6.0f * (1.0f + 2.0f * c * c);
    return {name, regular(n, radius, center, 0.3f), area, center, own + area * lengthSquared(center)};
}

// Rows must be valid polygons: convex, counter-clockwise, with clear turns at the corners and
// enough width for a core 0.04 inside the edges. The offset rows matter because a mix-up between
// the centroid and the body origin would not show on centred shapes.
std::vector<MassCase> massCases() {
    return {
        triangleCase("right triangle", {0.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 4.0f}),
        triangleCase("offset triangle", {2.0f, 1.0f}, {5.0f, 2.0f}, {1.0f, 6.0f}),
        rectangleCase("unit box", 1.0f, 1.0f, {0.0f, 0.0f}, 0.0f),
        rectangleCase("offset box", 1.0f, 1.0f, {3.0f, 0.0f}, 0.0f),
        rectangleCase("rotated offset rectangle", 2.0f, 0.5f, {-1.5f, 2.5f}, 0.7f),
        regularCase("pentagon", 5, 1.5f, {0.0f, 0.0f}),
        regularCase("offset hexagon", 6, 2.0f, {4.0f, -3.0f}),
        regularCase("offset 12-gon", 12, 1.0f, {-2.0f, 1.0f}),
    };
}

TEST(PolyDef, ConstructorAndBoxes) {
    ktPolyDef def(3.0f, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}});
    EXPECT_EQ(def.type, ktShapeType::polygon);
    EXPECT_FLOAT_EQ(def.density, 3.0f);
    EXPECT_EQ(def.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(def.friction, 1.0f);

    def.setAsBox(2.0f, 1.0f);
    const std::vector<ktVec2> expected = {{-2.0f, -1.0f}, {2.0f, -1.0f}, {2.0f, 1.0f}, {-2.0f, 1.0f}};
    EXPECT_EQ(def.vertices, expected);

    // The placed box goes through the virtual two-argument form, then turns and moves every corner.
    ktShapeDef& base = def;
    base.setAsBox(1.0f, 1.0f);
    // The earlier box had its third corner at (2, 1), so (1, 1) here proves that the call through
    // the base reference reached the polygon's own version.
    EXPECT_EQ(def.vertices[2], ktVec2(1.0f, 1.0f));
    def.setAsBox(2.0f, 1.0f, {3.0f, 4.0f}, pi / 2.0f);
    // A quarter turn sends (x, y) to (-y, x) before the shift: the corner (-2, -1) becomes (1, -2)
    // and then (4, 2).
    const std::vector<ktVec2> placed = {{4.0f, 2.0f}, {4.0f, 6.0f}, {2.0f, 6.0f}, {2.0f, 2.0f}};
    ASSERT_EQ(def.vertices.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_VEC_NEAR(def.vertices[i], placed[i], 1e-6f) << "vertex " << i;
    }
}

TEST(Polygon, UnitBoxConstruction) {
    ktPolygon p = makePolygon(box(1.0f, 1.0f));
    EXPECT_EQ(p.type, ktShapeType::polygon);
    EXPECT_EQ(p.vertexCount, 4);
    EXPECT_FLOAT_EQ(p.area, 0.0f);  // set only when the mass is computed
    const std::vector<ktVec2> normals = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
    // Each side moves inwards by 0.04, so the corners go from 1 to 0.96 on both axes.
    const std::vector<ktVec2> core = {{-0.96f, -0.96f}, {0.96f, -0.96f}, {0.96f, 0.96f}, {-0.96f, 0.96f}};
    ASSERT_EQ(p.normals.size(), 4u);
    ASSERT_EQ(p.coreVertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_VEC_NEAR(p.normals[i], normals[i], 1e-7f) << i;
        EXPECT_VEC_NEAR(p.coreVertices[i], core[i], 1e-6f) << i;
    }
    EXPECT_VEC_NEAR(p.centroid, ktVec2(0.0f, 0.0f), 1e-7f);
}

TEST(Polygon, MassCentroidAndInertiaMatchClosedForms) {
    for (const MassCase& c : massCases()) {
        // The area must not change with density, while mass and inertia must grow in proportion to
        // it.
        for (float density : {1.0f, 2.5f}) {
            ktPolygon p = makePolygon(c.vertices, density);
            ktMassData md;
            p.computeMass(md);
            // The added 1 puts a floor under the tolerance, so that shapes with a small inertia
            // are not held to less than float rounding allows. The centroid checks add 1 for the
            // same reason, as some centroids are at zero.
            float scale = std::fabs(c.inertia) + 1.0f;
            EXPECT_NEAR(p.area, c.area, 1e-5f * c.area) << c.name;
            EXPECT_NEAR(md.mass, density * c.area, 1e-5f * density * c.area) << c.name;
            EXPECT_VEC_NEAR(md.center, c.centroid, 1e-5f * (length(c.centroid) + 1.0f)) << c.name;
            EXPECT_VEC_NEAR(p.centroid, c.centroid, 1e-5f * (length(c.centroid) + 1.0f)) << c.name;
            EXPECT_NEAR(md.inertia, density * c.inertia, 1e-5f * density * scale) << c.name;
        }
    }
}

TEST(Polygon, UnitBoxMassValues) {
    ktPolygon p = makePolygon(box(1.0f, 1.0f));
    ktMassData md;
    p.computeMass(md);
    EXPECT_FLOAT_EQ(md.mass, 4.0f);
    EXPECT_FLOAT_EQ(md.inertia, 8.0f / 3.0f);
    ktPolygon offset = makePolygon(box(1.0f, 1.0f, {3.0f, 0.0f}, 0.0f));
    // The same mass record is used again, so computeMass has to overwrite it. Adding to the old
    // values would give 8/3 too much inertia.
    offset.computeMass(md);
    EXPECT_FLOAT_EQ(md.inertia, 8.0f / 3.0f + 4.0f * 9.0f);
    EXPECT_VEC_NEAR(offset.centroid, ktVec2(3.0f, 0.0f), 1e-6f);
}

TEST(Polygon, NormalsAreUnitOutwardAndPerpendicular) {
    for (const MassCase& c : massCases()) {
        ktPolygon p = makePolygon(c.vertices);
        for (int i = 0; i < p.vertexCount; ++i) {
            ktVec2 edge = p.vertices[(i + 1) % p.vertexCount] - p.vertices[i];
            EXPECT_NEAR(length(p.normals[i]), 1.0f, 1e-6f) << c.name << " edge " << i;
            EXPECT_NEAR(dot(p.normals[i], edge), 0.0f, 1e-5f) << c.name << " edge " << i;
            // The centroid lies inside, so the vector from a point on the edge to it must run
            // against an outward normal. An inward normal would still pass the two checks above.
            EXPECT_LT(dot(p.normals[i], p.centroid - p.vertices[i]), 0.0f) << c.name << " edge " << i;
        }
    }
}

TEST(Polygon, CoreLiesToiSlopInsideEveryEdge) {
    for (const MassCase& c : massCases()) {
        ktPolygon p = makePolygon(c.vertices);
        int n = p.vertexCount;
        for (int i = 0; i < n; ++i) {
            const ktVec2& core = p.coreVertices[i];
            int prev = (i + n - 1) % n;
            // On both moved edge lines that meet at vertex i...
            EXPECT_NEAR(dot(p.normals[i], core - p.vertices[i]), -0.04f, 1e-5f) << c.name << " vertex " << i;
            EXPECT_NEAR(dot(p.normals[prev], core - p.vertices[prev]), -0.04f, 1e-5f) << c.name << " vertex " << i;
            // ...and at least that far behind every other edge.
            for (int j = 0; j < n; ++j) {
                // The loop also meets the two edges checked above, where the distance equals the
                // limit, so the tolerance has to be on the allowing side.
                EXPECT_LE(dot(p.normals[j], core - p.vertices[j]), -0.04f + 1e-5f) << c.name << " vertex " << i;
            }
        }
    }
}

TEST(Polygon, BoxContainsEveryTransformedVertex) {
    std::mt19937 rng(42);
    for (const MassCase& c : massCases()) {
        ktPolygon p = makePolygon(c.vertices);
        for (int k = 0; k < 20; ++k) {
            ktTransform xf = randomTransform(rng, 50.0f);
            ktAABB aabb;
            p.computeAABB(aabb, xf);
            for (const ktVec2& v : p.vertices) {
                ktVec2 w = mul(xf, v);
                // These four checks only ask for containment, so an oversized box would pass too.
                // Tightness is covered by the next test.
                EXPECT_GE(w.x, aabb.lower.x - 1e-4f) << c.name;
                EXPECT_GE(w.y, aabb.lower.y - 1e-4f) << c.name;
                EXPECT_LE(w.x, aabb.upper.x + 1e-4f) << c.name;
                EXPECT_LE(w.y, aabb.upper.y + 1e-4f) << c.name;
            }
        }
    }
}

TEST(Polygon, BoxOfAnAlignedRectangleIsTight) {
    ktPolygon p = makePolygon(box(2.0f, 1.0f, {1.0f, 1.0f}, 0.0f));
    ktAABB aabb;
    // The rectangle spans x from -1 to 3 and y from 0 to 2. The quarter turn makes that x from -2
    // to 0 and y from -1 to 3, and the shift by 10 gives x from 8 to 10.
    p.computeAABB(aabb, makeTransform(10.0f, 0.0f, pi / 2.0f));
    EXPECT_VEC_NEAR(aabb.lower, ktVec2(8.0f, -1.0f), 1e-5f);
    EXPECT_VEC_NEAR(aabb.upper, ktVec2(10.0f, 3.0f), 1e-5f);

    // The swept box is the union of the boxes at the two ends: (-1, 0) to (3, 2) joined with (8,
    // -1) to (10, 3).
    p.computeSweptAABB(aabb, makeTransform(0.0f, 0.0f, 0.0f), makeTransform(10.0f, 0.0f, pi / 2.0f));
    EXPECT_VEC_NEAR(aabb.lower, ktVec2(-1.0f, -1.0f), 1e-5f);
    EXPECT_VEC_NEAR(aabb.upper, ktVec2(10.0f, 3.0f), 1e-5f);
    // Only circles remember their box.
    EXPECT_EQ(p.maxX, 0.0f);
    EXPECT_EQ(p.minY, 0.0f);
}

TEST(Polygon, OrientedBoxKeepsTheEarliestOfEqualEdges) {
    ktOBB obb;
    // Each of the four edges gives a box of area 8, so only the tie rule decides. Had a later edge
    // won, col1 would point along y and the extents would be swapped.
    computeOBB(obb, box(2.0f, 1.0f, {1.0f, -1.0f}, 0.0f));
    EXPECT_VEC_NEAR(obb.rotation.col1, ktVec2(1.0f, 0.0f), 1e-7f);
    EXPECT_VEC_NEAR(obb.rotation.col2, ktVec2(0.0f, 1.0f), 1e-7f);
    EXPECT_VEC_NEAR(obb.center, ktVec2(1.0f, -1.0f), 1e-6f);
    EXPECT_VEC_NEAR(obb.extents, ktVec2(2.0f, 1.0f), 1e-6f);

    // After this turn the four areas may differ by rounding, and the first edge must still win.
    computeOBB(obb, box(2.0f, 1.0f, {0.0f, 0.0f}, 0.3f));
    EXPECT_VEC_NEAR(obb.rotation.col1, ktVec2(std::cos(0.3f), std::sin(0.3f)), 1e-6f);
    EXPECT_VEC_NEAR(obb.extents, ktVec2(2.0f, 1.0f), 1e-5f);
    EXPECT_VEC_NEAR(obb.center, ktVec2(0.0f, 0.0f), 1e-5f);
}

TEST(Polygon, OrientedBoxChangesOnlyForAClearlySmallerArea) {
    // The third edge's box is about 2 % smaller than the first edge's: not enough to replace it.
    ktOBB obb;
    // Along the first edge the box is 7 by 6, area 42. Along the third edge, direction (-6, 5),
    // the sides are 61 / sqrt(61) and 41 / sqrt(61), area 41.
    computeOBB(obb, {{0.0f, 0.0f}, {6.0f, 0.0f}, {7.0f, 1.0f}, {1.0f, 6.0f}});
    EXPECT_VEC_NEAR(obb.rotation.col1, ktVec2(1.0f, 0.0f), 1e-7f);
    EXPECT_VEC_NEAR(obb.center, ktVec2(3.5f, 3.0f), 1e-6f);
    EXPECT_VEC_NEAR(obb.extents, ktVec2(3.5f, 3.0f), 1e-6f);

    // A chamfered square: the diagonal first edge gives way to the first side, which later equal sides keep.
    computeOBB(obb, {{0.0f, 1.0f}, {1.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}});
    // The diagonal edge's box has area 28 and the one along the first side 4 * 4 = 16, a drop
    // large enough to replace it.
    EXPECT_VEC_NEAR(obb.rotation.col1, ktVec2(1.0f, 0.0f), 1e-7f);
    EXPECT_VEC_NEAR(obb.center, ktVec2(2.0f, 2.0f), 1e-6f);
    EXPECT_VEC_NEAR(obb.extents, ktVec2(2.0f, 2.0f), 1e-6f);
}

TEST(Polygon, OrientedBoxContainsTheVertices) {
    for (const MassCase& c : massCases()) {
        ktOBB obb;
        computeOBB(obb, c.vertices);
        EXPECT_NEAR(length(obb.rotation.col1), 1.0f, 1e-6f) << c.name;
        EXPECT_NEAR(dot(obb.rotation.col1, obb.rotation.col2), 0.0f, 1e-6f) << c.name;
        for (const ktVec2& v : c.vertices) {
            // Brings the offset from the centre into the box's own axes, where containment is a
            // plain comparison with the half sizes.
            ktVec2 local = mulT(obb.rotation, v - obb.center);
            EXPECT_LE(std::fabs(local.x), obb.extents.x + 1e-5f) << c.name;
            EXPECT_LE(std::fabs(local.y), obb.extents.y + 1e-5f) << c.name;
        }
    }
}

// Counter-clockwise: a long base, a small turn at (10, 0), then back up and round.
std::vector<ktVec2> smallTurn(float degrees) {
    float a = degrees * pi / 180.0f;
    // The edge leaving (10, 0) has length 10 and rises by the given angle, which is therefore
    // exactly the turn at that vertex. The other turns are large, so this one alone decides
    // whether the shape is accepted.
    return {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f + 10.0f * std::cos(a), 10.0f * std::sin(a)}, {0.0f, 10.0f}};
}

TEST(Polygon, InvalidDefinitionsThrowTheirMessages) {
    const std::string nonConvex = "Polygon is non-conved, or too skinny";
    const std::string parallel = "Polygon edges are almost parallel, or vertices are not counter-clockwise";
    const std::string tooFew = "Polygon needs at least three vertices";
    std::vector<ktVec2> clockwise = box(1.0f, 1.0f);
    // Reversing the corners keeps the shape and flips its direction. The convexity check is the
    // one that reports it, as the first row below expects.
    std::reverse(clockwise.begin(), clockwise.end());
    struct Case {
        const char* name;
        std::vector<ktVec2> vertices;
        std::string message;
    };
    // The rows also fix which error goes with which flaw: a turn of zero, as with a vertex in the
    // middle of a side, counts as non-convex, while a small positive turn gets the message about
    // parallel edges.
    const Case cases[] = {
        {"clockwise box", clockwise, nonConvex},
        {"vertex in the middle of a side",
         {{-1.0f, -1.0f}, {0.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}},
         nonConvex},
        {"reflex vertex", {{0.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 0.5f}, {2.0f, 2.0f}, {0.0f, 2.0f}}, nonConvex},
        {"too skinny", {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.004f}}, nonConvex},
        {"repeated vertex", {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, nonConvex},
        {"turn of 1.9 degrees", smallTurn(1.9f), parallel},
        {"no vertices", {}, tooFew},
        {"one vertex", {{1.0f, 1.0f}}, tooFew},
        {"two vertices", {{0.0f, 0.0f}, {1.0f, 0.0f}}, parallel},
    };
    for (const Case& c : cases) {
        try {
            makePolygon(c.vertices);
            // Reached only when the constructor accepted the vertices. The failure is not fatal,
            // so the remaining rows still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            // One side is a std::string, so the text is compared and not the pointers. The whole
            // message has to match.
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(Polygon, AngleTestSkipsOnlyTheLastToFirstTurn) {
    EXPECT_NO_THROW(makePolygon(smallTurn(2.1f)));
    // The same small turn placed between the last and the first edge is not examined.
    std::vector<ktVec2> v = smallTurn(1.9f);
    // Moves (0, 0) to the end of the list and keeps the direction. The small turn at (10, 0) now
    // lies between the last edge, from (0, 0), and the first.
    std::rotate(v.begin(), v.begin() + 1, v.end());
    EXPECT_NO_THROW(makePolygon(v));
}

TEST(Polygon, TestPointUsesTheRealEdgesInclusively) {
    ktPolygon p = makePolygon(box(1.0f, 1.0f));
    const ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    struct Case {
        ktVec2 point;
        bool inside;
    };
    // The point (0.99, -0.99) is outside the core, which ends at 0.96, but inside the real edges.
    // It would fail if the test used the core vertices.
    for (const Case& c : {Case{{0.0f, 0.0f}, true}, Case{{1.0f, 1.0f}, true}, Case{{1.0f, 0.0f}, true},
                          Case{{0.99f, -0.99f}, true}, Case{{1.001f, 0.0f}, false}, Case{{0.0f, -1.01f}, false}}) {
        EXPECT_EQ(p.testPoint(identity, c.point), c.inside) << c.point.x << ", " << c.point.y;
    }
    ktPolygon wide = makePolygon(box(2.0f, 0.5f));
    const ktTransform turned = makeTransform(5.0f, 5.0f, pi / 2.0f);
    // Once turned, the box spans x from 4.5 to 5.5 and y from 3 to 7. The two points would swap
    // their results if the rotation were ignored.
    EXPECT_TRUE(wide.testPoint(turned, {5.0f, 6.9f}));
    EXPECT_FALSE(wide.testPoint(turned, {6.9f, 5.0f}));
}

TEST(Polygon, TestSegmentCases) {
    ktPolygon p = makePolygon(box(1.0f, 1.0f));
    struct Case {
        const char* name;
        ktTransform xf;
        ktSegment segment;
        float maxLambda;
        ktSegmentCollide expected;
        float lambda;
        ktVec2 normal;
    };
    const ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    const ktTransform placed = makeTransform(10.0f, 0.0f, pi / 4.0f);
    const float diagonal = std::sqrt(2.0f);
    // Lambda is a fraction of the segment: from x = -3 to 3 the box is entered at x = -1, after 2
    // of 6 units, so 1/3, and a limit of 0.3 ends just short of it. For the turned box the upper
    // right edge is at y = sqrt(2) - 0.5 where x = 10.5, and the segment comes down from 4 over a
    // length of 4.
    const Case cases[] = {
        {"through", identity, {{-3.0f, 0.0f}, {3.0f, 0.0f}}, 1.0f, ktSegmentCollide::hit, 1.0f / 3.0f, {-1.0f, 0.0f}},
        {"too short", identity, {{-3.0f, 0.0f}, {3.0f, 0.0f}}, 0.3f, ktSegmentCollide::miss, 0.0f, {}},
        {"starts inside", identity, {{0.5f, 0.0f}, {3.0f, 0.0f}}, 1.0f, ktSegmentCollide::startsInside, 0.0f, {}},
        {"parallel outside", identity, {{-3.0f, 2.0f}, {3.0f, 2.0f}}, 1.0f, ktSegmentCollide::miss, 0.0f, {}},
        {"along an edge line", identity, {{-3.0f, 1.0f}, {3.0f, 1.0f}}, 1.0f, ktSegmentCollide::hit, 1.0f / 3.0f,
         {-1.0f, 0.0f}},
        {"points away", identity, {{0.0f, 2.0f}, {0.0f, 5.0f}}, 1.0f, ktSegmentCollide::miss, 0.0f, {}},
        {"turned box", placed, {{10.5f, 4.0f}, {10.5f, 0.0f}}, 1.0f, ktSegmentCollide::hit,
         (4.5f - diagonal) / 4.0f, {0.70710678f, 0.70710678f}},
    };
    for (const Case& c : cases) {
        // Lambda and the normal start at values no correct result has, so the checks below can
        // tell a written output from an untouched one.
        float lambda = -1.0f;
        ktVec2 normal(9.0f, 9.0f);
        ktSegmentCollide result = p.testSegment(c.xf, lambda, normal, c.segment, c.maxLambda);
        ASSERT_EQ(result, c.expected) << c.name;
        // The outputs are compared only for a hit or a start inside. After a miss nothing is
        // assumed about them, and the last two columns of those rows are unused.
        if (result == ktSegmentCollide::hit) {
            EXPECT_NEAR(lambda, c.lambda, 1e-5f) << c.name;
            EXPECT_VEC_NEAR(normal, c.normal, 1e-5f) << c.name;
        } else if (result == ktSegmentCollide::startsInside) {
            EXPECT_EQ(lambda, 0.0f) << c.name;
            EXPECT_EQ(normal, ktVec2(9.0f, 9.0f)) << c.name << ": the normal is not written";
        }
    }
}

// First crossing of the segment with the polygon's boundary, found edge by edge in world coordinates.
struct Crossing {
    bool found = false;
    float lambda = 0.0f;
    ktVec2 normal;
    float margin = 1.0f;  // distance from a borderline case (a corner, a grazing ray, a parameter limit)
};

// The vertices must run counter-clockwise for the normals to point outwards. The start should lie
// outside, since from inside the first crossing would be the way out.
Crossing firstCrossing(const std::vector<ktVec2>& world, ktVec2 start, ktVec2 d, float maxLambda) {
    Crossing best;
    int n = static_cast<int>(world.size());
    for (int i = 0; i < n; ++i) {
        ktVec2 a = world[i];
        ktVec2 e = world[(i + 1) % n] - a;
        // Solves start + t * d = a + u * e. Taking the cross product with e removes u and with d
        // removes t, and both share this denominator, which is zero when the segment runs parallel
        // to the edge.
        double denom = cross(d, e);
        if (std::fabs(denom) < 1e-9) {
            continue;
        }
        double t = cross(a - start, e) / denom;  // along the segment
        double u = cross(a - start, d) / denom;  // along the edge
        // Positive when the crossing lies within both the edge and the allowed part of the segment.
        double score = std::min({u * length(e), (1.0 - u) * length(e), t * length(d), (maxLambda - t) * length(d)});
        // Done before the rejection below so that near misses count too: passing a corner at a
        // distance of 0.0005 is as uncertain as hitting the edge that close to its end.
        best.margin = std::min(best.margin, static_cast<float>(std::fabs(score)));
        if (score < 0.0) {
            continue;
        }
        if (!best.found || t < best.lambda) {
            best.found = true;
            best.lambda = static_cast<float>(t);
            // The edge turned clockwise by a quarter: a bottom edge (2, 0) gives (0, -2), which
            // points down and out.
            ktVec2 outward(e.y, -e.x);
            best.normal = (1.0f / length(outward)) * outward;
        }
    }
    return best;
}

bool strictlyInside(const std::vector<ktVec2>& world, ktVec2 p, float margin) {
    int n = static_cast<int>(world.size());
    for (int i = 0; i < n; ++i) {
        ktVec2 e = world[(i + 1) % n] - world[i];
        // The cross product is the distance to the left of the edge times the edge's length, so
        // scaling the margin avoids a division. A positive margin shrinks the polygon and a
        // negative one widens it.
        if (cross(e, p - world[i]) < margin * length(e)) {
            return false;
        }
    }
    return true;
}

TEST(Polygon, TestSegmentAgreesWithEdgeCrossingsOnRandomRays) {
    // The draws form one sequence, so adding, removing or reordering a random call changes the
    // rays that follow it.
    std::mt19937 rng(77);
    int hits = 0;
    int insides = 0;
    for (int i = 0; i < 2000; ++i) {
        int n = 3 + static_cast<int>(rng() % 6);
        float radius = uniform(rng, 0.5f, 3.0f);
        ktVec2 centre = randomPoint(rng, 2.0f);
        ktPolygon p = makePolygon(regular(n, radius, centre, uniform(rng, 0.0f, 1.0f)));
        ktTransform xf = randomTransform(rng, 5.0f);
        std::vector<ktVec2> world;
        for (const ktVec2& v : p.vertices) {
            world.push_back(mul(xf, v));
        }
        ktVec2 worldCentre = mul(xf, p.centroid);
        // Both ends are placed around the polygon's centre, so that a good share of the rays hit
        // it or start inside it. The limit drawn next can exceed 1, which allows hits beyond the
        // segment's end.
        ktSegment segment{worldCentre + randomPoint(rng, 8.0f), worldCentre + randomPoint(rng, 8.0f)};
        float maxLambda = uniform(rng, 0.2f, 1.5f);
        float lambda = -1.0f;
        ktVec2 normal;
        ktSegmentCollide result = p.testSegment(xf, lambda, normal, segment, maxLambda);

        if (strictlyInside(world, segment.start, 1e-3f)) {
            ++insides;
            EXPECT_EQ(result, ktSegmentCollide::startsInside) << "ray " << i;
            continue;
        }
        Crossing expected = firstCrossing(world, segment.start, segment.end - segment.start, maxLambda);
        // Starts well inside have already left the loop, so the second condition catches only
        // those within 0.001 of the boundary, where rounding may decide either way.
        if (expected.margin < 1e-3f || strictlyInside(world, segment.start, -1e-3f)) {
            continue;  // borderline rays or a start on the boundary
        }
        ASSERT_EQ(result == ktSegmentCollide::hit, expected.found) << "ray " << i;
        if (expected.found) {
            ++hits;
            EXPECT_NEAR(lambda, expected.lambda, 1e-4f) << "ray " << i;
            EXPECT_VEC_NEAR(normal, expected.normal, 1e-4f) << "ray " << i;
        }
    }
    // The loop skips rays, so these minimum counts make sure that enough of them were really
    // compared.
    EXPECT_GT(hits, 100);
    EXPECT_GT(insides, 50);
}

TEST(Polygon, SweepRadiusIsTheFarthestCoreVertex) {
    ktPolygon p = makePolygon(box(1.0f, 1.0f));
    p.updateSweepRadius({0.0f, 0.0f});
    EXPECT_NEAR(p.sweepRadius, 0.96f * std::sqrt(2.0f), 1e-6f);
    p.updateSweepRadius({3.0f, 0.0f});
    // Seen from (3, 0) the farthest core vertices are the two on the left, at x = -0.96, so the
    // offset is 3.96 across and 0.96 up or down.
    EXPECT_NEAR(p.sweepRadius, std::sqrt(3.96f * 3.96f + 0.96f * 0.96f), 1e-5f);
}

TEST(Polygon, SupportIsTheFarthestCoreVertexInWorld) {
    ktPolygon p = makePolygon(box(1.0f, 1.0f));
    const ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    // Two corners tie along +x: the earlier one wins.
    EXPECT_VEC_NEAR(p.support(identity, {1.0f, 0.0f}), ktVec2(0.96f, -0.96f), 1e-6f);
    EXPECT_VEC_NEAR(p.support(identity, {-1.0f, 1.0f}), ktVec2(-0.96f, 0.96f), 1e-6f);

    std::mt19937 rng(13);
    ktPolygon hexagon = makePolygon(regular(6, 2.0f, {1.0f, 0.0f}));
    for (int i = 0; i < 50; ++i) {
        ktTransform xf = randomTransform(rng, 10.0f);
        ktVec2 direction = randomPoint(rng, 1.0f);
        ktVec2 s = hexagon.support(xf, direction);
        float best = -maxFloat;
        for (const ktVec2& v : hexagon.coreVertices) {
            best = std::max(best, dot(mul(xf, v), direction));
        }
        // Compares the distances along the direction and not the points, because two vertices that
        // nearly tie may be told apart differently by rounding.
        EXPECT_NEAR(dot(s, direction), best, 1e-4f) << i;
    }
}

class PolygonOnBody : public ::testing::Test {
protected:
    PolygonOnBody()
        : body(ktBodyDef({2.0f, 1.0f}, pi / 2.0f), nullptr),
          polygon(makePolygon(box(1.0f, 0.5f, {1.0f, 0.0f}, 0.0f))) {
        // The calls that take no transform, such as worldCenter and worldVertices, depend on this
        // link to find the placement.
        polygon.body = &body;
    }

    // Declared before the polygon and so destroyed after it, which keeps the polygon's pointer
    // valid for its whole life.
    ktBody body;
    ktPolygon polygon;
};

TEST_F(PolygonOnBody, WorldPlacementUsesTheBodyTransform) {
    EXPECT_VEC_NEAR(polygon.worldCenter(), ktVec2(2.0f, 2.0f), 1e-6f);
    EXPECT_VEC_NEAR(polygon.worldCentroid(body.transform), ktVec2(2.0f, 2.0f), 1e-6f);
    // This returns a core vertex, whereas worldVertices below returns the real corners.
    EXPECT_VEC_NEAR(polygon.firstVertex(body.transform), mul(body.transform, polygon.coreVertices[0]), 1e-6f);
    std::vector<ktVec2> world = polygon.worldVertices();
    ASSERT_EQ(world.size(), 4u);
    // The corner (0, -0.5) turns to (0.5, 0) and moves with the body to (2.5, 1).
    EXPECT_VEC_NEAR(world[0], ktVec2(2.5f, 1.0f), 1e-6f);
    EXPECT_VEC_NEAR(world[2], ktVec2(1.5f, 3.0f), 1e-6f);
}

TEST_F(PolygonOnBody, TriangulateFansFromTheCentroidWithoutReallocating) {
    polygon.triangulate();
    std::vector<ktVec2> world = polygon.worldVertices();
    ASSERT_EQ(polygon.triangles.size(), 4u);
    float fanArea = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const ktTri2& t = polygon.triangles[i];
        EXPECT_VEC_NEAR(t.a, polygon.worldCenter(), 1e-6f);
        EXPECT_EQ(t.b, world[i]);
        EXPECT_EQ(t.c, world[(i + 1) % 4]);
        EXPECT_EQ(t.extra, ktVec2(0.0f, 0.0f));
        EXPECT_EQ(t.extraValue, 0.0f);
        fanArea += 0.5f * cross(t.b - t.a, t.c - t.a);
    }
    // The four triangles must cover the 2 by 1 box once. The signed areas would not add up to 2 if
    // one of them ran clockwise.
    EXPECT_NEAR(fanArea, 2.0f, 1e-5f);

    // The address and the size together show that the second call refills the same four triangles.
    // The new centre, (1, 0) shifted by (-3, 0), shows that their contents are renewed.
    const ktTri2* storage = polygon.triangles.data();
    body.transform.set({-3.0f, 0.0f}, 0.0f);
    polygon.triangulate();
    EXPECT_EQ(polygon.triangles.data(), storage);
    ASSERT_EQ(polygon.triangles.size(), 4u);
    EXPECT_VEC_NEAR(polygon.triangles[0].a, ktVec2(-2.0f, 0.0f), 1e-6f);
}

}  // namespace
