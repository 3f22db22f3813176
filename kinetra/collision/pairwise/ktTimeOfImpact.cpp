#include "kinetra/collision/pairwise/ktTimeOfImpact.h"

#include <cmath>

#include "kinetra/collision/pairwise/ktDistance.h"
#include "kinetra/collision/shapes/ktShape.h"

namespace {

constexpr int maxIterations = 20;
constexpr float tolerance = 0.05f * toiSlop;

}  // namespace

float timeOfImpact(const ktShape* shape1, const ktMotionSweep& sweep1, const ktShape* shape2,
                   const ktMotionSweep& sweep2) {
    float r1 = shape1->sweepRadius;
    float r2 = shape2->sweepRadius;
    float t0 = sweep1.startTime;

    ktVec2 move1 = sweep1.center - sweep1.startCenter;
    ktVec2 move2 = sweep2.center - sweep2.startCenter;
    float omega1 = sweep1.angle - sweep1.startAngle;
    float omega2 = sweep2.angle - sweep2.startAngle;

    float alpha = 0.0f;
    int iteration = 0;
    float target = 0.0f;
    ktVec2 x1;
    ktVec2 x2;
    for (;;) {
        float t = (1.0f - t0) * alpha + t0;
        ktTransform xf1;
        ktTransform xf2;
        sweep1.getTransform(t, xf1);
        sweep2.getTransform(t, xf2);

        float d = distance(x1, x2, shape1, xf1, shape2, xf2);

        if (iteration == 0) {
            // Aim inside the skin; pairs that start closer than two skins aim a little closer than
            // they are, but never below the tolerance.
            if (d > 2.0f * toiSlop) {
                target = 1.5f * toiSlop;
            } else {
                target = ktMax(d - 0.5f * toiSlop, tolerance);
            }
        }

        if (d - target < tolerance || iteration == maxIterations) {
            return alpha;
        }

        ktVec2 n = x2 - x1;
        n.normalize();
        // Upper bound of the closing speed per unit of step: translation along n plus the sweep of the
        // farthest core point by the rotation.
        double bound = static_cast<double>(n.x) * (static_cast<double>(move1.x) - move2.x) +
                       static_cast<double>(n.y) * (static_cast<double>(move1.y) - move2.y) +
                       std::fabs(static_cast<double>(omega1)) * r1 + std::fabs(static_cast<double>(omega2)) * r2;
        if (std::fabs(bound) < floatEpsilon) {
            return 1.0f;
        }

        float newAlpha = static_cast<float>(alpha + (d - target) / bound);
        if (newAlpha < 0.0f || newAlpha > 1.0f) {
            return 1.0f;
        }
        if (newAlpha < (1.0f + 100.0f * floatEpsilon) * alpha) {
            return alpha;
        }

        alpha = newAlpha;
        ++iteration;
    }
}
