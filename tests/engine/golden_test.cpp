#include <gtest/gtest.h>

#include <cstdint>

#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/ktWorld.h"

// Whole benchmark scenes stepped a fixed number of times must end in exactly the recorded states: a change
// that alters any float result anywhere (order of sums, a contracted multiply-add, a skipped step) changes
// the hash. The step counts reach contacts, stacking and, where sleeping is allowed, islands falling
// asleep; every scene has static bodies, so continuous collision runs too.

namespace {

struct GoldenCase {
    const char* name;
    SceneLayout (*layout)();
    bool allowSleep;
    int steps;
    uint64_t hash;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, EndsInTheRecordedState) {
    const GoldenCase& c = GetParam();
    auto world = buildWorld(c.layout(), c.allowSleep);
    for (int i = 0; i < c.steps; ++i) {
        world->step(1.0f / 60.0f, 10, 4);
    }
    EXPECT_EQ(worldStateHash(*world), c.hash) << std::hex << worldStateHash(*world);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, GoldenTest,
    ::testing::Values(
        GoldenCase{"pyramid", [] { return pyramidLayout(peerFriction); }, false, 600, 0xbc289144f276bacbull},
        GoldenCase{"pyramidSleeping", [] { return pyramidLayout(peerFriction); }, true, 600, 0xd05885a92087f316ull},
        GoldenCase{"circleBox", [] { return circleBoxLayout(peerFriction); }, false, 600, 0x20d6cf0e820e14d7ull},
        GoldenCase{"mixed", [] { return mixedLayout(mixedShapeCount, peerFriction); }, true, 900, 0x386b344d4eb8a180ull}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
