/*
 * Pins the random generator to exact values, since the asteroid field, the debris and the recorded
 * matches all depend on its sequence. The generator is shared state: seedRandom sets it and each
 * randomDraw or randomRange call moves it on, so tests of exact values seed it first. The last
 * test covers compareToInterval, which uses no draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "starjoust/ai/utilities.h"

using starjoust::compareToInterval;
using starjoust::randomDraw;
using starjoust::randomRange;
using starjoust::seedRandom;

namespace {

// Worked by hand from the generator's definition.
struct SeedCase {
    uint32_t seed;
    std::vector<uint32_t> draws;
};

const SeedCase seedCases[] = {
    {0u, {609828u, 609882153u, 3975286978u, 2443953275u}},
    {12345u, {4190128013u, 1392960563u, 3413903715u, 1968372818u}},
    {0xDEADBEEFu, {3326698984u, 719099361u, 2375110668u, 63786932u}},
};

}  // namespace

TEST(RandomDraw, FirstDrawsAfterSeeding) {
    for (const SeedCase& c : seedCases) {
        seedRandom(c.seed);
        for (uint32_t expected : c.draws) {
            EXPECT_EQ(randomDraw(), expected) << "seed " << c.seed;
        }
    }
}

TEST(RandomDraw, ReseedingRestartsTheSequence) {
    seedRandom(777u);
    // The extra draw after this one moves the generator on, so a match below can come only from
    // the reseeding.
    const uint32_t first = randomDraw();
    randomDraw();
    seedRandom(777u);
    EXPECT_EQ(randomDraw(), first);
}

TEST(RandomRange, IntegersAreUnsignedRemainders) {
    // Draws of seed 12345 taken mod 601.
    seedRandom(12345u);
    // The first draw, 4190128013, leaves 487 mod 601, and -300 + 487 = 187. That draw is above
    // 2^31, so a signed remainder would come out negative instead.
    for (int expected : {187, -275, -157, 156}) {
        EXPECT_EQ(randomRange(-300, 300), expected);
    }
}

TEST(RandomRange, FloatsAreFloatingRemainders) {
    seedRandom(12345u);
    // The divisor is 201, the width plus one. The draw 4190128013 becomes 4190128128 as a float,
    // which leaves 120, and -100 + 120 = 20. An integer remainder would leave 5 and give -95.
    for (float expected : {20.0f, 61.0f, -79.0f, 65.0f}) {
        EXPECT_EQ(randomRange(-100.0f, 100.0f), expected);
    }
    constexpr float pi = std::numbers::pi_v<float>;
    seedRandom(12345u);
    for (float expected : {-0.6574122905731201f, 0.7118866443634033f, 3.6077606678009033f, -0.06544375419616699f}) {
        EXPECT_FLOAT_EQ(randomRange(-pi, pi), expected);
    }
}

TEST(RandomRange, StaysWithinItsRange) {
    constexpr float pi = std::numbers::pi_v<float>;
    seedRandom(99u);
    bool sawLow = false;
    bool sawHigh = false;
    for (int i = 0; i < 20000; ++i) {
        const int n = randomRange(-3, 3);
        ASSERT_GE(n, -3);
        ASSERT_LE(n, 3);
        sawLow = sawLow || n == -3;
        sawHigh = sawHigh || n == 3;

        const float whole = randomRange(-100.0f, 100.0f);
        // A draw converted to float is a whole number, and so is the divisor 201, so the remainder
        // has no fraction.
        ASSERT_EQ(whole, std::floor(whole));
        ASSERT_GE(whole, -100.0f);
        ASSERT_LE(whole, 100.0f);

        const float angle = randomRange(-pi, pi);
        ASSERT_GE(angle, -pi);
        // The divisor here is 2 * pi + 1, so an angle can pass pi by up to one; the third draw of
        // seed 12345 gives about 3.61.
        ASSERT_LT(angle, pi + 1.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh) << "both ends of an integer range are reachable";
}

TEST(CompareToInterval, ClassifiesAgainstClosedInterval) {
    struct Case {
        float x;
        int expected;
    };
    // A value equal to a limit counts as inside. NaN gives 0 as well, since it compares neither
    // below nor above a limit.
    const Case cases[] = {
        {0.707f, 0}, {0.71f, 1}, {-0.707f, 0}, {-0.71f, -1}, {0.0f, 0}, {std::nanf(""), 0}, {500.0f, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareToInterval(c.x, -0.707f, 0.707f), c.expected) << "x = " << c.x;
    }
}
