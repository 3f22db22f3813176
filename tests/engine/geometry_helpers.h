/*
 * Compares vectors within a tolerance and draws random points and poses for tests; the caller owns
 * the generator, so one seed replays the same draws on a given library.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kinetra/common/ktMath.h"

/* Each axis is checked alone, so a diagonal miss may reach 1.41 times the tolerance; a NaN fails. */
inline ::testing::AssertionResult vecNear(const ktVec2& actual, const ktVec2& expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not within " << tolerance
                                         << " of (" << expected.x << ", " << expected.y << ")";
}

#define EXPECT_VEC_NEAR(actual, expected, tolerance) EXPECT_TRUE(vecNear((actual), (expected), (tolerance)))

inline ktTransform makeTransform(float x, float y, float angle) {
    ktTransform xf;
    xf.set({x, y}, angle);
    return xf;
}

inline float uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline ktVec2 randomPoint(std::mt19937& rng, float range) {
    /* Braces evaluate left to right, so x is always drawn before y. */
    return {uniform(rng, -range, range), uniform(rng, -range, range)};
}

inline ktTransform randomTransform(std::mt19937& rng, float range) {
    ktVec2 p = randomPoint(rng, range);
    return makeTransform(p.x, p.y, uniform(rng, -3.14159265f, 3.14159265f));
}
