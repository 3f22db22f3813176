/*
 * Rescales an impact time from the remaining step to the whole: t0 0.5 and toi 0.5 give 0.75.
 */
#include "kinetra/world/ktImpactTime.h"

#include "kinetra/common/ktMath.h"

namespace kinetra::detail {

float impactFraction(float toi, float t0) {
    if (toi <= 0.0f || toi >= 1.0f) {
        return toi;
    }
    const float fraction = ktMin((1.0f - toi) * t0 + toi, 1.0f);
    return fraction > t0 ? fraction : 1.0f;
}

}  // namespace kinetra::detail
