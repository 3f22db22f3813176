/*
 * Computes the viscosity kernel's value and its Laplacian, the part that the fluid's viscous force
 * uses. Each constructor derives the factor from the stored h³.
 */
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKViscosity.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

ktSKViscosity::ktSKViscosity() { computeFactor(); }

ktSKViscosity::ktSKViscosity(float h_) : ktSmoothingKernel(h_) { computeFactor(); }

void ktSKViscosity::computeFactor() { factor = 15.0f / (2.0f * std::numbers::pi_v<float> * h3); }

float ktSKViscosity::value(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return 0.0f;
    }
    float r = std::sqrt(r2);
    // At r = h the terms are -0.5 + 1 + 0.5 - 1 = 0, so the value meets the outside without a
    // jump.
    return factor * (-(r * r * r) / (2.0f * h3) + r2 / h2 + h / (2.0f * r) - 1.0f);
}

ktVec2 ktSKViscosity::gradient(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return {0.0f, 0.0f};
    }
    throw std::runtime_error("Net yet implemented!");
}

float ktSKViscosity::laplacian(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return 0.0f;
    }
    // Falls linearly to zero at the edge: h = 1 and r = 0.5 give 3 * factor.
    return factor * (6.0f / h3) * (h - std::sqrt(r2));
}
