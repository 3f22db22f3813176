/*
 * Computes factor * (h - r)³ and its gradient, both from the true distance r. Each constructor
 * derives the factor from the powers of h that the base has stored.
 */
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKSpiky.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

ktSKSpiky::ktSKSpiky() { computeFactor(); }

ktSKSpiky::ktSKSpiky(float h_) : ktSmoothingKernel(h_) { computeFactor(); }

void ktSKSpiky::computeFactor() { factor = 15.0f / (std::numbers::pi_v<float> * (h3 * h3)); }

float ktSKSpiky::value(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return 0.0f;
    }
    float t = h - std::sqrt(r2);
    return factor * (t * t * t);
}

ktVec2 ktSKSpiky::gradient(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return {0.0f, 0.0f};
    }
    float r = std::sqrt(r2);
    float t = h - r;
    // Dividing by r turns d into a direction. inSupport keeps r above zero, so coincident points
    // give a zero vector instead of 0 / 0.
    return (-3.0f * factor * (t * t) / r) * d;
}

float ktSKSpiky::laplacian(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return 0.0f;
    }
    throw std::runtime_error("Not yet implemented!");
}
