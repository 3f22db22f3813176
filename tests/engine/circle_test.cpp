/*
 * Checks the circle shape's geometric queries against hand-worked values and, for ray casts,
 * against a second way of finding the entry point. The tests build their circles through one
 * helper, place them with a transform and compare the results in world space. Ray casts are
 * covered twice: a table fixes the borderline verdicts, while random rays compare general
 * positions and skip the borderline ones. The bounding box and sweep radius tests also rely on
 * state the circle keeps between calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry_helpers.h"
#include "kinetra/collision/shapes/ktCircle.h"

namespace {

constexpr float pi = 3.14159265f;

// Radius comes first here and density last, the reverse of ktCircleDef's constructor, so swapped
// arguments would still compile.
ktCircle makeCircle(float radius, ktVec2 localPosition = {}, float density = 1.0f) {
    ktCircleDef def(density, radius);
    def.localPosition = localPosition;
    return ktCircle(def);
}

TEST(CircleDef, ConstructorSetsKindRadiusAndDensityOverDefaults) {
    ktCircleDef def(2.5f, 0.75f);
    EXPECT_EQ(def.type, ktShapeType::circle);
    EXPECT_FLOAT_EQ(def.density, 2.5f);
    EXPECT_FLOAT_EQ(def.radius, 0.75f);
    // No constructor argument sets the values from here on, so these checks pin the defaults.
    EXPECT_EQ(def.localPosition, ktVec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(def.friction, 1.0f);
    EXPECT_EQ(def.maskBits, 0xFFFF);
}

TEST(Circle, ConstructionCopiesGeometryAndSetsArea) {
    ktCircle circle = makeCircle(2.0f, {1.0f, -3.0f});
    EXPECT_EQ(circle.type, ktShapeType::circle);
    EXPECT_EQ(circle.localPosition, ktVec2(1.0f, -3.0f));
    EXPECT_FLOAT_EQ(circle.radius, 2.0f);
    EXPECT_FLOAT_EQ(circle.area, 4.0f * pi);
    // The sweep radius stays zero after construction; it gets its value from updateSweepRadius.
    EXPECT_FLOAT_EQ(circle.sweepRadius, 0.0f);
}

TEST(Circle, TestPointCountsTheRimAsInside) {
    struct Case {
        ktVec2 point;
        bool inside;
    };
    const ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    ktCircle unit = makeCircle(1.0f);
    // The diagonal points bracket the rim closely: 0.7 squared twice is 0.98, inside, while 0.71
    // squared twice is 1.0082, outside.
    for (const Case& c : {Case{{1.0f, 0.0f}, true}, Case{{1.5f, 0.0f}, false}, Case{{0.0f, -1.0f}, true},
                          Case{{0.7f, 0.7f}, true}, Case{{0.71f, 0.71f}, false}}) {
        EXPECT_EQ(unit.testPoint(identity, c.point), c.inside) << c.point.x << ", " << c.point.y;
    }
    // The centre is placed by the transform: local (2, 0) on a body at (0, 5) turned a quarter.
    ktCircle offset = makeCircle(0.5f, {2.0f, 0.0f});
    const ktTransform turned = makeTransform(0.0f, 5.0f, pi / 2.0f);
    // The quarter turn takes local (2, 0) to (0, 2), so the centre is at (0, 7) and this point is
    // 0.4 away, within the radius of 0.5. The next point is where the centre would land if the
    // rotation were ignored.
    EXPECT_TRUE(offset.testPoint(turned, {0.0f, 7.4f}));
    EXPECT_FALSE(offset.testPoint(turned, {2.0f, 5.0f}));
}

struct SegmentCase {
    const char* name;
    ktSegment segment;
    // Limit on lambda, counted in segment lengths; it may exceed 1 to search past the segment's
    // end.
    float maxLambda;
    ktSegmentCollide expected;
    // Compared only for a hit, as is the normal; in other rows both are placeholders.
    float lambda;
    ktVec2 normal;
};

TEST(Circle, TestSegmentCases) {
    const ktTransform identity = makeTransform(0.0f, 0.0f, 0.0f);
    ktCircle unit = makeCircle(1.0f);
    // Lambda is the distance to the rim divided by the segment's length. In "through" the rim is 1
    // away on a segment of length 4, giving 0.25, which a limit of 0.2 turns into a miss. In
    // "reaches beyond one" the rim is 3 away and the length is 0.5, giving 6.
    const SegmentCase cases[] = {
        {"through", {{-2.0f, 0.0f}, {2.0f, 0.0f}}, 1.0f, ktSegmentCollide::hit, 0.25f, {-1.0f, 0.0f}},
        {"too short", {{-2.0f, 0.0f}, {2.0f, 0.0f}}, 0.2f, ktSegmentCollide::miss, 0.0f, {}},
        {"starts inside", {{0.5f, 0.0f}, {3.0f, 0.0f}}, 1.0f, ktSegmentCollide::startsInside, 0.0f, {}},
        {"degenerate", {{3.0f, 0.0f}, {3.0f, 0.0f}}, 1.0f, ktSegmentCollide::miss, 0.0f, {}},
        {"passes by", {{-2.0f, 1.5f}, {2.0f, 1.5f}}, 1.0f, ktSegmentCollide::miss, 0.0f, {}},
        {"points away", {{2.0f, 0.0f}, {4.0f, 0.0f}}, 1.0f, ktSegmentCollide::miss, 0.0f, {}},
        {"rim pointing in", {{0.0f, 1.0f}, {0.0f, -1.0f}}, 1.0f, ktSegmentCollide::hit, 0.0f, {0.0f, 1.0f}},
        {"rim pointing out", {{0.0f, 1.0f}, {0.0f, 3.0f}}, 1.0f, ktSegmentCollide::miss, 0.0f, {}},
        {"reaches beyond one", {{0.0f, -4.0f}, {0.0f, -3.5f}}, 8.0f, ktSegmentCollide::hit, 6.0f, {0.0f, -1.0f}},
    };
    for (const SegmentCase& c : cases) {
        float lambda = -1.0f;
        // No unit normal has these components, so a write to the normal shows up in the
        // starts-inside check.
        ktVec2 normal(9.0f, 9.0f);
        ktSegmentCollide result = unit.testSegment(identity, lambda, normal, c.segment, c.maxLambda);
        ASSERT_EQ(result, c.expected) << c.name;
        if (result == ktSegmentCollide::hit) {
            EXPECT_NEAR(lambda, c.lambda, 1e-6f) << c.name;
            EXPECT_VEC_NEAR(normal, c.normal, 1e-6f) << c.name;
        } else if (result == ktSegmentCollide::startsInside) {
            EXPECT_EQ(lambda, 0.0f) << c.name;
            EXPECT_EQ(normal, ktVec2(9.0f, 9.0f)) << c.name << ": the normal is not written";
        }
    }
}

// Entry parameter from the closest approach of the line to the centre, independent of the quadratic.
struct Entry {
    bool reaches;
    // Zero when the line misses the circle; otherwise the entry parameter, even if it lies outside
    // the allowed range.
    float lambda;
    float margin;  // how far the ray is from a borderline case (grazing, or entering at a limit)
};

// Projects the centre onto the line to get t0, then steps back by half the chord. For (-2, 0) to
// (2, 0) and a unit circle at the origin, dd is 16, t0 is 0.5 and gap is 1, so entry is at 0.5 -
// 0.25 = 0.25. The segment must have nonzero length, since dd is a divisor.
Entry entryByClosestApproach(ktVec2 centre, float radius, const ktSegment& s, float maxLambda) {
    ktVec2 d = s.end - s.start;
    double dd = dot(d, d);
    double t0 = dot(centre - s.start, d) / dd;
    ktVec2 closest = s.start + static_cast<float>(t0) * d;
    double h2 = lengthSquared(centre - closest);
    double gap = radius * radius - h2;
    if (gap < 0.0) {
        return {false, 0.0f, static_cast<float>(-gap)};
    }
    double enter = t0 - std::sqrt(gap / dd);
    // The parameter differences are scaled by the segment's length to become distances, while gap
    // is a difference of squared lengths. The smallest of the three decides how borderline the ray
    // is.
    double margin = std::min({gap, std::fabs(enter) * std::sqrt(dd), std::fabs(enter - maxLambda) * std::sqrt(dd)});
    return {enter >= 0.0 && enter <= maxLambda, static_cast<float>(enter), static_cast<float>(margin)};
}

TEST(Circle, TestSegmentAgreesWithClosestApproachOnRandomRays) {
    // The fixed seed repeats the engine's sequence on each run, so the ray index in a failure
    // message leads back to the same case.
    std::mt19937 rng(2024);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        ktTransform xf = randomTransform(rng, 5.0f);
        ktCircle circle = makeCircle(uniform(rng, 0.2f, 3.0f), randomPoint(rng, 2.0f));
        ktVec2 centre = mul(xf, circle.localPosition);
        // Both ends are chosen relative to the world centre, wherever the random transform puts
        // it, so that many rays come near the circle.
        ktSegment segment{centre + randomPoint(rng, 10.0f), centre + randomPoint(rng, 10.0f)};
        if (length(segment.start - centre) < circle.radius + 1e-3f) {
            continue;  // the start-inside verdict is covered by the case table
        }
        float maxLambda = uniform(rng, 0.2f, 1.5f);
        Entry expected = entryByClosestApproach(centre, circle.radius, segment, maxLambda);
        // Near a limit or a grazing line, rounding alone could make the two methods disagree on
        // hit or miss.
        if (expected.margin < 1e-3f) {
            continue;
        }
        float lambda = -1.0f;
        ktVec2 normal;
        ktSegmentCollide result = circle.testSegment(xf, lambda, normal, segment, maxLambda);
        ASSERT_EQ(result == ktSegmentCollide::hit, expected.reaches) << "ray " << i;
        ASSERT_NE(result, ktSegmentCollide::startsInside) << "ray " << i;
        if (result == ktSegmentCollide::hit) {
            ++hits;
            EXPECT_NEAR(lambda, expected.lambda, 1e-4f) << "ray " << i;
            ktVec2 entry = segment.start + lambda * (segment.end - segment.start);
            // These two checks need no reference result: the entry point must lie on the rim, and
            // the normal must be the unit vector from the centre to it.
            EXPECT_NEAR(length(entry - centre), circle.radius, 1e-3f) << "ray " << i;
            EXPECT_VEC_NEAR(normal, (1.0f / circle.radius) * (entry - centre), 1e-3f) << "ray " << i;
        }
    }
    EXPECT_GT(hits, 100);  // the sample must exercise hits, not only misses
}

TEST(Circle, BoxesCoverTheDiscAndAreRemembered) {
    ktCircle circle = makeCircle(0.5f, {1.0f, 0.0f});
    ktAABB box;
    circle.computeAABB(box, makeTransform(2.0f, 3.0f, pi / 2.0f));
    // The centre turns from (1, 0) to (0, 1) and moves to (2, 4); the box extends 0.5 from there
    // on each side.
    EXPECT_VEC_NEAR(box.lower, ktVec2(1.5f, 3.5f), 1e-6f);
    EXPECT_VEC_NEAR(box.upper, ktVec2(2.5f, 4.5f), 1e-6f);
    // Exact equality holds because the remembered bounds must be the same values as those
    // returned, not a recomputation.
    EXPECT_EQ(circle.maxX, box.upper.x);
    EXPECT_EQ(circle.minX, box.lower.x);
    EXPECT_EQ(circle.maxY, box.upper.y);
    EXPECT_EQ(circle.minY, box.lower.y);

    circle.computeSweptAABB(box, makeTransform(0.0f, 0.0f, 0.0f), makeTransform(-4.0f, 2.0f, pi));
    // The centre goes from (1, 0) to (-5, 2), and the box joins the discs at both ends. The
    // earlier box reached x = 2.5, so its bounds must be replaced, not extended.
    EXPECT_VEC_NEAR(box.lower, ktVec2(-5.5f, -0.5f), 1e-6f);
    EXPECT_VEC_NEAR(box.upper, ktVec2(1.5f, 2.5f), 1e-6f);
    EXPECT_EQ(circle.maxX, box.upper.x);
    EXPECT_EQ(circle.minX, box.lower.x);
    EXPECT_EQ(circle.maxY, box.upper.y);
    EXPECT_EQ(circle.minY, box.lower.y);
}

TEST(Circle, MassIsThatOfASolidDiscAboutTheBodyOrigin) {
    struct Case {
        float density;
        float radius;
        ktVec2 localPosition;
    };
    for (const Case& c : {Case{2.0f, 1.0f, {1.0f, 0.0f}}, Case{1.0f, 0.5f, {0.0f, 0.0f}},
                          Case{3.0f, 2.0f, {-1.0f, 2.0f}}}) {
        ktCircle circle = makeCircle(c.radius, c.localPosition, c.density);
        ktMassData md;
        circle.computeMass(md);
        float mass = c.density * pi * c.radius * c.radius;
        EXPECT_FLOAT_EQ(md.mass, mass);
        EXPECT_EQ(md.center, c.localPosition);
        // Parallel axes: a disc's own 1/2 m r^2 plus m d^2 for its offset from the origin.
        EXPECT_FLOAT_EQ(md.inertia, 0.5f * mass * c.radius * c.radius + mass * lengthSquared(c.localPosition));
    }
    ktCircle circle = makeCircle(1.0f, {1.0f, 0.0f}, 2.0f);
    ktMassData md;
    circle.computeMass(md);
    // Worked by hand as a check on the formula above: the mass is 2 pi, so the disc's own pi plus
    // 2 pi for the unit offset gives 3 pi.
    EXPECT_FLOAT_EQ(md.inertia, 3.0f * pi);
}

TEST(Circle, SweepRadiusReachesTheFarSideOfTheCore) {
    ktCircle circle = makeCircle(1.0f, {3.0f, 4.0f});
    circle.updateSweepRadius({3.0f, 4.0f});
    // The core is the disc with its radius reduced by 0.04. Measured from the disc's own centre,
    // its far side is just that reduced radius away.
    EXPECT_FLOAT_EQ(circle.sweepRadius, 1.0f - 0.04f);
    circle.updateSweepRadius({0.0f, 0.0f});
    // From the origin the offset (3, 4) adds its length of 5, giving 5.96.
    EXPECT_FLOAT_EQ(circle.sweepRadius, 5.0f + 1.0f - 0.04f);
}

TEST(Circle, SupportIsTheFarthestPointOfTheCore) {
    ktCircle circle = makeCircle(1.0f, {1.0f, 0.0f});
    const ktTransform xf = makeTransform(0.0f, 2.0f, pi / 2.0f);
    // Local (1, 0) turned a quarter is (0, 1), then moved up by 2.
    const ktVec2 centre(0.0f, 3.0f);
    std::mt19937 rng(9);
    for (int i = 0; i < 20; ++i) {
        ktVec2 direction = randomPoint(rng, 4.0f);
        ktVec2 p = circle.support(xf, direction);
        EXPECT_NEAR(length(p - centre), 1.0f - 0.04f, 1e-5f);
        // The direction is not normalised, so the expected projection scales with its length.
        // Together with the radius check, this pins the point to the one straight along the
        // direction.
        EXPECT_NEAR(dot(p - centre, direction), (1.0f - 0.04f) * length(direction), 1e-4f);
    }
}

}  // namespace
