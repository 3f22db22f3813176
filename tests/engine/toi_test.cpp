#include <gtest/gtest.h>

#include <random>

#include "convex_reference.h"
#include "geometry_helpers.h"
#include "kinetra/collision/pairwise/ktTimeOfImpact.h"
#include "placed_shapes.h"

namespace {

// Motion of a body whose centre of mass is its origin, over a whole step.
ktMotionSweep sweep(ktVec2 from, ktVec2 to, float fromAngle = 0.0f, float toAngle = 0.0f) {
    ktMotionSweep s;
    s.startCenter = from;
    s.center = to;
    s.startAngle = fromAngle;
    s.angle = toAngle;
    s.startTime = 0.0f;
    return s;
}

ktTransform at(const ktMotionSweep& s, float t) {
    ktTransform xf;
    s.getTransform(t, xf);
    return xf;
}

// Gap between the core of a polygon and the core of a circle, by brute force.
float coreGap(const ktPolygon& polygon, const ktTransform& xf1, const ktCircle& circle, const ktTransform& xf2) {
    ktVec2 centre = mul(xf2, circle.localPosition);
    return pointOutlineDistance(worldCore(polygon, xf1), centre) - (circle.radius - toiSlop);
}

float coreGap(const ktPolygon& polygon1, const ktTransform& xf1, const ktPolygon& polygon2, const ktTransform& xf2) {
    return outlineDistance(worldCore(polygon1, xf1), worldCore(polygon2, xf2));
}

TEST(TimeOfImpact, FastCircleStopsBeforeAThinWall) {
    ktPolygon wall(boxDef(0.05f, 1.0f));  // core half width 0.01
    ktCircle bullet(circleDef(0.1f));      // core radius 0.06
    wall.updateSweepRadius({0, 0});
    bullet.updateSweepRadius({0, 0});
    ktMotionSweep still = sweep({0, 0}, {0, 0});
    ktMotionSweep flight = sweep({-5, 0.3f}, {5, 0.3f});

    float alpha = timeOfImpact(&wall, still, &bullet, flight);
    ASSERT_LT(alpha, 1.0f);
    // At alpha the cores are 0.06 apart, to within the 0.002 tolerance; the circle has not passed.
    float gap = coreGap(wall, at(still, alpha), bullet, at(flight, alpha));
    EXPECT_GE(gap, 0.06f - 1e-4f);
    EXPECT_LT(gap, 0.062f);
    EXPECT_NEAR(-5 + 10 * alpha, -0.01f - 0.06f - 0.06f, 0.0021f);
}

TEST(TimeOfImpact, OutcomesFromTheStartingGap) {
    struct Case {
        const char* name;
        ktVec2 from;
        ktVec2 to;
        float alpha;
    };
    // A circle of radius 0.5 (core 0.46) against one at the origin: cores touch at centre distance 0.92.
    const Case cases[] = {
        {"moving apart", {2, 0}, {3, 0}, 1.0f},
        {"not moving", {2, 0}, {2, 0}, 1.0f},
        {"approaching but not within the step", {5, 0}, {3, 0}, 1.0f},
        {"cores overlap", {0.5f, 0}, {-1, 0}, 0.0f},
        {"cores 0.003 apart", {0.923f, 0}, {-1, 0}, 0.0f},
        // Moving 1 per step: the gap 0.05 closes to the target 0.03 at a fiftieth of the step.
        {"cores 0.05 apart", {0.97f, 0}, {-0.03f, 0}, 0.02f},
        // The target 0.06 is reached after 2.02 of the 4 units of travel.
        {"far apart and approaching", {3, 0}, {-1, 0}, 0.505f},
    };
    ktCircle fixed(circleDef(0.5f));
    ktCircle moving(circleDef(0.5f));
    fixed.updateSweepRadius({0, 0});
    moving.updateSweepRadius({0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float alpha = timeOfImpact(&fixed, sweep({0, 0}, {0, 0}), &moving, sweep(c.from, c.to));
        EXPECT_NEAR(alpha, c.alpha, 0.002f);
    }
}

// Sweeps that begin part-way through the step: alpha is a fraction of what is left of it.
TEST(TimeOfImpact, CountsFromTheSweepsStartTime) {
    ktCircle fixed(circleDef(0.5f));
    ktCircle moving(circleDef(0.5f));
    fixed.updateSweepRadius({0, 0});
    moving.updateSweepRadius({0, 0});
    ktMotionSweep rest = sweep({0, 0}, {0, 0});
    ktMotionSweep flight = sweep({3, 0}, {-1, 0});
    rest.startTime = 0.5f;
    flight.startTime = 0.5f;
    float alpha = timeOfImpact(&fixed, rest, &moving, flight);
    // The target 0.06 is reached after 2.02 of the 4 units of travel.
    EXPECT_NEAR(alpha, 0.505f, 0.002f);
    ktTransform xf;
    flight.getTransform(0.5f + 0.5f * alpha, xf);
    EXPECT_NEAR(xf.position.x - 0.92f, 0.06f, 0.0021f);
}

TEST(TimeOfImpact, PairsWithoutADistanceStopAtOnce) {
    ktPolygon box(boxDef(1, 1));
    ktCircle other(circleDef(0.5f));
    other.type = ktShapeType::edge;  // the distance routine has nothing for it and answers 0
    EXPECT_EQ(timeOfImpact(&box, sweep({0, 0}, {0, 0}), &other, sweep({10, 0}, {-10, 0})), 0.0f);
}

TEST(TimeOfImpact, SpinningBarIsNotTunnelled) {
    ktPolygon bar(boxDef(2.0f, 0.05f));
    ktCircle ball(circleDef(0.1f));
    bar.updateSweepRadius({0, 0});
    ball.updateSweepRadius({0, 0});
    ktMotionSweep spin = sweep({0, 0}, {0, 0}, 0.0f, 1.5f);
    ktMotionSweep still = sweep({1.0f, 1.2f}, {1.0f, 1.2f});

    float alpha = timeOfImpact(&bar, spin, &ball, still);
    ASSERT_LT(alpha, 1.0f);
    for (int i = 0; i <= 50; ++i) {
        float t = alpha * i / 50;
        EXPECT_GT(coreGap(bar, at(spin, t), ball, at(still, t)), 0.0f) << "t " << t;
    }
    EXPECT_LT(coreGap(bar, at(spin, alpha), ball, at(still, alpha)), 0.062f);
}

// Conservative advancement never steps past the first contact: up to alpha the cores stay apart.
TEST(TimeOfImpact, RandomSweepsNeverPassThroughTheCores) {
    std::mt19937 rng(2024);
    int impacts = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        ktPolygon polygon1(randomPolygonDef(rng));
        ktPolygon polygon2(randomPolygonDef(rng));
        polygon1.updateSweepRadius({0, 0});
        polygon2.updateSweepRadius({0, 0});
        ktVec2 start2 = randomPoint(rng, 1.0f) + ktVec2(6, 0);
        ktMotionSweep sweep1 = sweep(randomPoint(rng, 1.0f), randomPoint(rng, 1.0f), uniform(rng, -3, 3),
                                     uniform(rng, -3, 3));
        ktMotionSweep sweep2 = sweep(start2, start2 + ktVec2(-12, 0) + randomPoint(rng, 2.0f), uniform(rng, -3, 3),
                                     uniform(rng, -3, 3));
        if (coreGap(polygon1, at(sweep1, 0), polygon2, at(sweep2, 0)) <= 0.0f) {
            continue;
        }
        float alpha = timeOfImpact(&polygon1, sweep1, &polygon2, sweep2);
        impacts += alpha < 1.0f ? 1 : 0;
        for (int i = 0; i <= 40; ++i) {
            float t = alpha * i / 40;
            EXPECT_GT(coreGap(polygon1, at(sweep1, t), polygon2, at(sweep2, t)), 0.0f) << "t " << t;
        }
    }
    // The second polygon sweeps across the first in most trials.
    EXPECT_GT(impacts, 100);
}

}  // namespace
