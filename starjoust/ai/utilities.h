#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace starjoust {

// The process-wide KISS generator: one draw.
uint32_t randomDraw();

// Restarts the generator from s (every state word gets one low bit of its own, so none is zero).
void seedRandom(uint32_t s);

// lo + (one draw mod (hi + 1 - lo)), in the type of the arguments: unsigned remainder for integers
// (a whole number in [lo, hi]), floating remainder for reals (so (-100, 100) gives a whole number and
// (-pi, pi) a real in [-pi, pi + 1)).
template <typename T>
T randomRange(T lo, T hi) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        const U span = static_cast<U>(hi + 1 - lo);
        return static_cast<T>(static_cast<U>(lo) + static_cast<U>(randomDraw() % span));
    } else {
        return lo + std::fmod(static_cast<T>(randomDraw()), hi + 1 - lo);
    }
}

// -1 below the interval, +1 above it, 0 inside it (and for NaN).
int compareToInterval(float x, float low, float high);

}  // namespace starjoust
