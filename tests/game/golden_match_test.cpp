#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "bench/scenes/sceneWorld.h"
#include "kinetra/ktWorld.h"
#include "matchFixture.h"
#include "starjoust/ai/human.h"
#include "starjoust/platform/window.h"

// A minute of a match with scripted keys (thrust, turns, the Kessar broken into debris half-way) must end
// in exactly the recorded world state: the game's own iterations, wrapping and attractors go through
// the same solver paths as the engine scenes.
TEST_F(MatchTest, GoldenMatchEndsInTheRecordedState) {
    using namespace starjoust::platform;
    std::mt19937 keys(777);
    const int playKeys[] = {keyUp, keyLeft, keyRight};
    for (int frame = 0; frame < 3600; ++frame) {
        melee.steerAndStep();
        if (frame % 11 == 0) {
            const int key = playKeys[keys() % 3];
            melee.human->onKey(key, keys() % 2 == 0 ? press : release);
        }
        if (frame == 1800) {
            melee.human->onKey(keyDel, press);
        }
        melee.updateShips();
    }
    EXPECT_EQ(worldStateHash(*melee.world), 0x44844b1d6610769bull) << std::hex << worldStateHash(*melee.world);
}
