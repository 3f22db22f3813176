#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kinetra/ktWorld.h"
#include "testbed/scenes/sceneList.h"

namespace testbed {

// Names a failing case by its scene rather than by its bytes.
void PrintTo(const SceneEntry& entry, std::ostream* out) { *out << entry.name; }

}  // namespace testbed

namespace {

using testbed::SceneEntry;

constexpr int oneMinute = 3600;  // steps of 1/60 s

class EveryScene : public ::testing::TestWithParam<SceneEntry> {};

// A minute of simulated time stays finite throughout, and then the scene shows what it claims.
TEST_P(EveryScene, HoldsItsCheckAfterAMinute) {
    const SceneEntry& entry = GetParam();
    auto scene = entry.create(1);
    for (int i = 0; i < oneMinute; ++i) {
        scene->step();
        ASSERT_TRUE(testbed::isFinite(scene->world())) << "not finite after step " << i + 1;
    }
    const testbed::SceneCheck check = scene->check();
    EXPECT_TRUE(check.passed) << check.detail;
    std::printf("%s: %s\n", std::string(entry.name).c_str(), testbed::describe(check).c_str());
}

INSTANTIATE_TEST_SUITE_P(Testbed, EveryScene, ::testing::ValuesIn(testbed::sceneList().begin(), testbed::sceneList().end()),
                         [](const ::testing::TestParamInfo<SceneEntry>& info) {
                             std::string name(info.param.name);
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
