/*
 * Each draw advances three small generators held in one shared state and adds their outputs, so
 * every caller affects the sequence the others see.
 */
#include "starjoust/ai/utilities.h"

namespace starjoust {
namespace {

// Until seeded, the generator holds the state of seed 0.
struct KissState {
    uint32_t x = 1;
    uint32_t y = 2;
    uint32_t z = 4;
    uint32_t w = 8;
    uint32_t c = 0;
};

KissState kiss;

}  // namespace

uint32_t randomDraw() {
    kiss.x = 69069u * kiss.x + 1u;
    // Shifts and xors never leave zero, so y must start non-zero; seedRandom ensures that with s |
    // 2u.
    kiss.y ^= kiss.y << 13;
    kiss.y ^= kiss.y >> 17;
    kiss.y ^= kiss.y << 5;
    const uint32_t k = (kiss.z >> 2) + (kiss.w >> 3) + (kiss.c >> 2);
    const uint32_t m = 2u * kiss.w + kiss.z + kiss.c;
    // z takes the old w before m overwrites it.
    kiss.z = kiss.w;
    kiss.w = m;
    kiss.c = k >> 30;
    return kiss.x + kiss.y + kiss.w;
}

void seedRandom(uint32_t s) {
    kiss = KissState{s | 1u, s | 2u, s | 4u, s | 8u, 0u};
}

int compareToInterval(float x, float low, float high) {
    if (x < low) {
        return -1;
    }
    if (x > high) {
        return 1;
    }
    return 0;
}

}  // namespace starjoust
