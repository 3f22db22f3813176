/*
 * Checks the closest-distance queries between convex shapes: the distance returned and the two
 * world-space closest points x1 and x2. Distances run between cores, the shapes shrunk by a skin
 * of 0.04, so two touching boxes are 0.08 apart. Simple layouts are compared with answers worked
 * out by hand, random ones with a brute-force distance over the core outlines. The later tests
 * call the dispatching entry point with mixed shape kinds, then the segment, triangle and
 * duplicate-point steps of the simplex search directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "convex_reference.h"
#include "geometry_helpers.h"
#include "kinetra/collision/pairwise/ktDistance.h"
#include "placed_shapes.h"

namespace {

constexpr float tolerance = 1e-5f;

// The simplex search stops once v·w >= 0.99 |v|², which bounds the true distance from below by 0.99 |v|:
// it may report up to 1 % more than the true distance, never less.
void expectSearchDistance(float found, float truth) {
    // The margin of 1e-4 absorbs rounding and keeps the band usable when truth is 0. For a true
    // distance of 2, results from 1.9999 to about 2.0203 pass.
    EXPECT_GE(found, truth - 1e-4f);
    EXPECT_LE(found, truth / 0.99f + 1e-4f);
}

ktCircle makeCircle(float radius, ktVec2 localPosition = {}) { return ktCircle(circleDef(radius, localPosition)); }

ktPolygon makeBox(float halfWidth, float halfHeight) { return ktPolygon(boxDef(halfWidth, halfHeight)); }

TEST(DistanceCircles, CoresAreTheCirclesLessTheSkin) {
    struct Case {
        const char* name;
        ktVec2 centre1;
        // World-space centres of the circles, not the origins of their bodies.
        ktVec2 centre2;
        float distance;
        ktVec2 x1;
        ktVec2 x2;
    };
    // On the diagonal the centres differ by (3, 4), length 5, so 5 - 1 - 1 leaves 3 and x1 is (1,
    // 1) + (0.6, 0.8). Overlapping or touching cores report x1 for both points. With equal centres
    // there is no direction to move in, so both points are the centre.
    const Case cases[] = {
        {"apart", {0, 0}, {5, 0}, 3.0f, {1, 0}, {4, 0}},
        {"apart on a diagonal", {1, 1}, {4, 5}, 3.0f, {1.6f, 1.8f}, {3.4f, 4.2f}},
        {"cores overlap", {0, 0}, {1.5f, 0}, 0.0f, {1, 0}, {1, 0}},
        {"cores just touch", {0, 0}, {2, 0}, 0.0f, {1, 0}, {1, 0}},
        {"same centre", {2, 3}, {2, 3}, 0.0f, {2, 3}, {2, 3}},
    };
    // Radius 1.04 gives cores of radius 1; each circle sits off its body's origin.
    ktCircle circle1 = makeCircle(1.04f, {0, 1});
    ktCircle circle2 = makeCircle(1.04f, {-1, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body origins are shifted by +1 in x to cancel the local offsets, which puts the
        // circles exactly at centre1 and centre2. The quarter turn makes the result depend on
        // rotating localPosition, not just adding it.
        ktTransform xf1 = makeTransform(c.centre1.x + 1, c.centre1.y, 1.5707964f);  // (0, 1) turns to (-1, 0)
        ktTransform xf2 = makeTransform(c.centre2.x + 1, c.centre2.y, 0.0f);
        ktVec2 x1;
        ktVec2 x2;
        EXPECT_NEAR(distanceCircles(x1, x2, &circle1, xf1, &circle2, xf2), c.distance, tolerance);
        EXPECT_VEC_NEAR(x1, c.x1, 1e-5f);
        EXPECT_VEC_NEAR(x2, c.x2, 1e-5f);
    }
}

// The core faces lie at 0.96 from each centre. For a gap of 0.5 the centres are 2.5 apart along
// the box axis, and 2.5 - 1.92 gives 0.58. A slide of 0.7 still leaves the facing edges
// overlapping, so it does not change the distance.
TEST(DistancePolygons, SideBySideBoxesAreTheGapPlusBothSkins) {
    ktPolygon box = makeBox(1, 1);
    for (float gap : {0.5f, 1.0f, 3.0f}) {
        for (float slide : {0.0f, 0.7f}) {
            for (float angle : {0.0f, 0.9f, -2.2f}) {
                SCOPED_TRACE("gap " + std::to_string(gap) + " slide " + std::to_string(slide) + " angle " +
                             std::to_string(angle));
                ktMat2x2 r = ktMat2x2::fromAngle(angle);
                ktTransform xf1(ktVec2(0, 0), r);
                // The offset is turned by the same matrix as the boxes, so the pair rotates
                // rigidly and the expected values hold at each angle.
                ktTransform xf2(mul(r, ktVec2(2 + gap, slide)), r);
                ktVec2 x1;
                ktVec2 x2;
                float d = distancePolygons(x1, x2, &box, xf1, &box, xf2);
                EXPECT_NEAR(d, gap + 0.08f, 1e-4f);
                EXPECT_NEAR(length(x2 - x1), d, 1e-4f);
                // The closest points lie on the facing core edges.
                EXPECT_NEAR(mulT(xf1, x1).x, 0.96f, 1e-4f);
                // mulT brings the world points back into the first box's frame, where the facing
                // edges are vertical. Only x is checked, because parallel edges have many equally
                // close pairs that differ in y.
                EXPECT_NEAR(mulT(xf1, x2).x, 2 + gap - 0.96f, 1e-4f);
            }
        }
    }
}

TEST(DistancePolygons, RandomPairsMatchBruteForceOnTheCores) {
    // The fixed seed repeats the same sequence on each run, so a trial number in a failure
    // identifies its shapes.
    std::mt19937 rng(77);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        ktPolygon polygon1(randomPolygonDef(rng));
        ktPolygon polygon2(randomPolygonDef(rng));
        ktTransform xf1 = randomTransform(rng, 3.0f);
        ktTransform xf2 = randomTransform(rng, 3.0f);
        std::vector<ktVec2> core1 = worldCore(polygon1, xf1);
        std::vector<ktVec2> core2 = worldCore(polygon2, xf2);
        float truth = outlineDistance(core1, core2);

        ktVec2 x1;
        ktVec2 x2;
        float d = distancePolygons(x1, x2, &polygon1, xf1, &polygon2, xf2);
        expectSearchDistance(d, truth);
        // The points lie on the cores. (When the first vertices already pass the stopping test, the
        // points are the support points found there, not the pair whose distance is returned.)
        if (truth > 1e-3f) {
            // Checked only for cores clearly apart; at or near contact the points need not lie on
            // the outlines.
            EXPECT_LT(pointOutlineDistance(core1, x1), 1e-4f);
            EXPECT_LT(pointOutlineDistance(core2, x2), 1e-4f);
        }
    }
}

TEST(DistancePolygonCircle, RandomPairsMatchBruteForceOnTheCores) {
    std::mt19937 rng(78);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        ktPolygon polygon(randomPolygonDef(rng));
        // A radius of at least 0.1 stays above the skin, so the core radius remains positive.
        ktCircle circle = makeCircle(uniform(rng, 0.1f, 1.5f), randomPoint(rng, 0.5f));
        ktTransform xf1 = randomTransform(rng, 3.0f);
        ktTransform xf2 = randomTransform(rng, 3.0f);
        std::vector<ktVec2> core = worldCore(polygon, xf1);
        ktVec2 centre = mul(xf2, circle.localPosition);
        float coreRadius = circle.radius - toiSlop;
        // The circle's core is reduced to its centre and a radius. A centre 0.3 from the polygon's
        // core with a core radius of 0.5 would give -0.2, which is clamped to 0 for overlap.
        float truth = std::max(pointOutlineDistance(core, centre) - coreRadius, 0.0f);

        ktVec2 x1;
        ktVec2 x2;
        float d = distancePolygonCircle(x1, x2, &polygon, xf1, &circle, xf2);
        expectSearchDistance(d, truth);
        // Zero is compared exactly: an overlap returns 0 itself and one shared point, so x1 and x2
        // must be identical.
        if (d == 0.0f) {
            EXPECT_EQ(x2, x1);
        } else if (truth > 1e-3f) {
            EXPECT_LT(pointOutlineDistance(core, x1), 1e-4f);
            EXPECT_NEAR(length(x2 - centre), coreRadius, 1e-4f);
        }
    }
}

TEST(Distance, DispatchesOnTheShapeKinds) {
    ktPolygon box = makeBox(1, 1);
    ktCircle circle = makeCircle(0.54f);  // core radius 0.5
    const ktTransform atOrigin = makeTransform(0, 0, 0);
    const ktTransform far = makeTransform(5, 0, 0);
    const ktTransform diagonal = makeTransform(3, 3, 0);
    // Well within the box core's 0.96 half extent, so the cores overlap.
    const ktTransform inside = makeTransform(0.5f, 0.2f, 0);
    struct Case {
        const char* name;
        const ktShape* shape1;
        ktTransform xf1;
        const ktShape* shape2;
        ktTransform xf2;
        float distance;
        ktVec2 x1;
        ktVec2 x2;
    };
    const float corner = 0.96f;
    // The circle's centre is 2.04 from the core corner on both axes, about 2.885 in a straight
    // line. Taking off the core radius 0.5 leaves about 2.385.
    const float diagonalGap = std::sqrt(2.0f) * (3 - corner);
    const ktVec2 towardCorner(std::sqrt(0.5f), std::sqrt(0.5f));
    const Case cases[] = {
        {"polygon, circle", &box, atOrigin, &circle, far, 5 - corner - 0.5f, {corner, 0}, {4.5f, 0}},
        {"circle, polygon: x1 stays on the circle", &circle, far, &box, atOrigin, 5 - corner - 0.5f, {4.5f, 0},
         {corner, 0}},
        {"circle off a corner", &box, atOrigin, &circle, diagonal, diagonalGap - 0.5f, {corner, corner},
         ktVec2(3, 3) - 0.5f * towardCorner},
        {"circle, circle", &circle, atOrigin, &circle, far, 4.0f, {0.5f, 0}, {4.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktVec2 x1;
        ktVec2 x2;
        // The points must follow argument order: when the circle comes first, x1 is on the circle
        // even though the polygon is second.
        EXPECT_NEAR(distance(x1, x2, c.shape1, c.xf1, c.shape2, c.xf2), c.distance, 1e-4f);
        EXPECT_VEC_NEAR(x1, c.x1, 1e-4f);
        EXPECT_VEC_NEAR(x2, c.x2, 1e-4f);
    }

    // Overlapping cores: zero, and both points at the polygon's closest point.
    ktVec2 x1;
    ktVec2 x2;
    EXPECT_EQ(distance(x1, x2, &box, atOrigin, &circle, inside), 0.0f);
    EXPECT_EQ(x2, x1);
}

TEST(Distance, UnsupportedKindsGiveZeroAndLeaveThePoints) {
    ktPolygon box = makeBox(1, 1);
    ktCircle other = makeCircle(1.0f);
    other.type = ktShapeType::edge;  // only the kind is read before dispatching
    const ktTransform near = makeTransform(0, 0, 0);
    // At 10 apart the shapes are clearly separate, so the 0 comes from the unsupported kind and
    // not from an overlap.
    const ktTransform far = makeTransform(10, 0, 0);
    // Marker values that show whether the call wrote to its output points.
    ktVec2 x1(7, 7);
    ktVec2 x2(-7, -7);
    EXPECT_EQ(distance(x1, x2, &box, near, &other, far), 0.0f);
    EXPECT_EQ(distance(x1, x2, &other, far, &box, near), 0.0f);
    EXPECT_EQ(x1, ktVec2(7, 7));
    EXPECT_EQ(x2, ktVec2(-7, -7));
}

// The simplex steps on their own. Shape 1's support points are all at the origin, so x2 - x1 is the
// point of the simplex closest to the origin.
struct Simplex {
    // The constructor leaves these untouched and relies on a default ktVec2 being zero. Each
    // difference p2 - p1 then equals p2, which is why one entry fills both other arrays.
    ktVec2 p1s[3];
    ktVec2 p2s[3];
    ktVec2 points[3];

    // Takes at most three entries, the size of the arrays; the last one listed plays the newly
    // added support point.
    explicit Simplex(std::initializer_list<ktVec2> entries) {
        int i = 0;
        for (const ktVec2& e : entries) {
            p2s[i] = e;
            points[i] = e;
            ++i;
        }
    }
};

TEST(SimplexSteps, SegmentKeepsTheFeatureNearestTheOrigin) {
    struct Case {
        const char* name;
        ktVec2 old;
        ktVec2 added;
        int count;
        ktVec2 closest;
    };
    const Case cases[] = {
        {"origin faces the segment", {-1, 1}, {1, 1}, 2, {0, 1}},
        {"origin beyond the new vertex", {3, 1}, {1, 1}, 1, {1, 1}},
        {"degenerate segment", {1, 1}, {1, 1}, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simplex s{c.old, c.added};
        ktVec2 x1;
        ktVec2 x2;
        // The step edits the arrays in place and returns how many entries remain, so the count
        // must be right before the entries are read.
        ASSERT_EQ(solveSegmentSimplex(x1, x2, s.p1s, s.p2s, s.points), c.count);
        EXPECT_VEC_NEAR(x2 - x1, c.closest, tolerance);
        if (c.count == 1) {
            // The added vertex started at index 1 and must have moved to index 0 when the old one
            // was dropped.
            EXPECT_EQ(s.points[0], c.added);
        }
    }
}

TEST(SimplexSteps, TriangleKeepsTheFeatureNearestTheOrigin) {
    struct Case {
        const char* name;
        ktVec2 a;
        ktVec2 b;
        ktVec2 c;  // just added
        int count;
        ktVec2 closest;
        // The new vertex c takes the slot of the dropped one: losing a gives {c, b}, losing b
        // gives {a, c}. When c alone survives it moves to index 0.
        ktVec2 kept[2];  // the entries left, in order
    };
    const Case cases[] = {
        {"origin inside", {-1, -1}, {1, -1}, {0, 1}, 3, {0, 0}, {}},
        {"vertex c", {1, 3}, {-1, 3}, {0, 1}, 1, {0, 1}, {{0, 1}, {}}},
        {"edge b-c", {0, 3}, {-1, 1}, {1, 1}, 2, {0, 1}, {{1, 1}, {-1, 1}}},
        {"edge a-c", {-1, 1}, {0, 3}, {1, 1}, 2, {0, 1}, {{-1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simplex s{c.a, c.b, c.c};
        ktVec2 x1;
        ktVec2 x2;
        ASSERT_EQ(solveTriangleSimplex(x1, x2, s.p1s, s.p2s, s.points), c.count);
        EXPECT_VEC_NEAR(x2 - x1, c.closest, tolerance);
        // With three entries left nothing was dropped and kept is empty, so the loop is skipped.
        for (int i = 0; i < c.count && c.count < 3; ++i) {
            EXPECT_EQ(s.points[i], c.kept[i]);
        }
    }
}

TEST(SimplexSteps, DuplicateSupportPointsUseARelativeTolerance) {
    // The large and small entries separate a relative tolerance from a fixed one. Near 1000 the
    // allowance is about 0.012, so an offset of 0.005 matches and 0.05 does not; near 0.5 an
    // offset of 0.0001 is already too much.
    const ktVec2 entries[3] = {{1000, -2}, {0.5f, 0.5f}, {}};
    struct Case {
        ktVec2 w;
        int count;
        bool duplicate;
    };
    // The last case equals the first entry in x but is 7 off in y, so agreement in one coordinate
    // is not enough.
    const Case cases[] = {
        {{1000, -2}, 2, true},
        {{1000.005f, -2}, 2, true},  // within 1.2e-5 of the magnitude
        {{1000.05f, -2}, 2, false},
        {{0.5f, 0.500005f}, 2, true},  // within 1.2e-5 of magnitude + 1
        {{0.5f, 0.5001f}, 2, false},
        {{0.5f, 0.5f}, 1, false},  // only the first entry is in the simplex
        {{1000, 5}, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDuplicateSupportPoint(c.w, entries, c.count), c.duplicate) << c.w.x << ", " << c.w.y;
    }
}

}  // namespace
