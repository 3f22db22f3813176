#include <gtest/gtest.h>

#include "kinetra/world/ktImpactTime.h"

using kinetra::detail::impactFraction;

namespace {

TEST(ImpactFraction, ScalesTheRestOfTheStepOntoTheWholeStep) {
    struct Case {
        float toi;
        float t0;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f},     // from the start of the step the fraction is the time itself
        {0.5f, 0.5f, 0.75f},    // half of the remaining half
        {0.25f, 0.2f, 0.4f},
        {0.0f, 0.5f, 0.0f},     // touching at the start stays "no impact to solve"
        {1.0f, 0.5f, 1.0f},     // no impact in this step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "toi " << c.toi << " t0 " << c.t0);
        EXPECT_FLOAT_EQ(impactFraction(c.toi, c.t0), c.expected);
    }
}

// Just below the end of the step a small time rounds back to the start time in float; choosing that
// contact would advance nothing and the continuous pass would never end.
TEST(ImpactFraction, ATimeThatRoundsBackToTheStartIsDoneForTheStep) {
    const float t0 = 0.99997f;
    const float toi = 6e-4f;
    volatile float roundsTo = (1.0f - toi) * t0 + toi;
    ASSERT_LE(roundsTo, t0) << "the case must round back";
    EXPECT_EQ(impactFraction(toi, t0), 1.0f);
    EXPECT_GT(impactFraction(0.5f, t0), t0);
}

}  // namespace
