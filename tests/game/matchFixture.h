#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "printers.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/melee/melee.h"

// A whole match without a window, its asteroid field drawn from a fixed seed.
class MatchTest : public ::testing::Test {
protected:
    struct Seeded {
        explicit Seeded(uint32_t seed) { starjoust::seedRandom(seed); }
    };

    Seeded seeded{31337u};
    starjoust::Melee melee{starjoust::Melee::WithoutWindow{}};
};
