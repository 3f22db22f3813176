#pragma once

#include <cstdint>
#include <random>

// A seeded generator whose output is mapped to floats by hand, so that what is drawn from it does not
// depend on how a standard library implements its distributions.
class SceneRandom {
public:
    explicit SceneRandom(uint32_t seed) : engine(seed) {}

    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(engine() >> 8) * 0x1p-24f; }
    uint32_t below(uint32_t n) { return engine() % n; }

private:
    std::mt19937 engine;
};
