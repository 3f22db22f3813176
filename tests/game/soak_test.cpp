#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "matchFixture.h"
#include "starjoust/ai/human.h"
#include "starjoust/platform/window.h"

namespace {

using starjoust::platform::keyDel;
using starjoust::platform::keyLeft;
using starjoust::platform::keyRight;
using starjoust::platform::keyUp;
using starjoust::platform::press;
using starjoust::platform::release;

bool finite(const ktVec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

// A long match with a restless player: bodies collide, wrap, break up and keep flying; nothing may turn
// into a NaN, leave the arena for good, or break the world's bookkeeping.
TEST_F(MatchTest, SoakLongMatchWithRandomKeysStaysFiniteAndInsideTheArena) {
    std::mt19937 keys(2024);
    const int playKeys[] = {keyUp, keyLeft, keyRight};
    for (int frame = 0; frame < 36000; ++frame) {  // ten minutes of play
        melee.steerAndStep();
        if (frame % 7 == 0) {
            int key = playKeys[keys() % 3];
            melee.human->onKey(key, keys() % 2 == 0 ? press : release);
        }
        if (frame == 18000) {
            melee.human->onKey(keyDel, press);
        }
        melee.updateShips();
    }

    EXPECT_EQ(melee.aiShip, nullptr);
    EXPECT_EQ(melee.ships.size(), 14u);
    int bodies = 0;
    for (ktBody* b = melee.world->bodyList; b != nullptr; b = b->next) {
        ++bodies;
        ASSERT_TRUE(finite(b->position()) && finite(b->linearVelocity) && std::isfinite(b->angularVelocity));
        EXPECT_FALSE(b->isFrozen());
        // A wrapped body re-enters 5 inside; one step at the speed limit takes it less than 4 beyond.
        EXPECT_LT(std::fabs(b->position().x), 410.0f);
        EXPECT_LT(std::fabs(b->position().y), 260.0f);
    }
    EXPECT_EQ(bodies, melee.world->bodyCount);
    // 15 match bodies, less the Kessar, plus its six debris pieces and the ground body.
    EXPECT_EQ(bodies, 15 - 1 + 6 + 1);
}
