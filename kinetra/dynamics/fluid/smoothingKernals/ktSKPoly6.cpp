/*
 * Computes factor * (h² - r²)³ and its gradient from the squared distance alone, without a square
 * root. Each constructor derives the factor from h once the base has stored it.
 */
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKPoly6.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

ktSKPoly6::ktSKPoly6() { computeFactor(); }

ktSKPoly6::ktSKPoly6(float h_) : ktSmoothingKernel(h_) { computeFactor(); }

void ktSKPoly6::computeFactor() {
    // h⁹ underflows quickly in single precision.
    factor = static_cast<float>(315.0 / (64.0 * std::numbers::pi * std::pow(static_cast<double>(h), 9.0)));
}

float ktSKPoly6::value(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return 0.0f;
    }
    float t = h2 - r2;
    return factor * (t * t * t);
}

ktVec2 ktSKPoly6::gradient(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return {0.0f, 0.0f};
    }
    float t = h2 - r2;
    // By the chain rule the cube yields -6 * (h² - r²)² * d, which points back to the centre.
    return (-6.0f * factor * (t * t)) * d;
}

float ktSKPoly6::laplacian(const ktVec2& d) const {
    float r2 = 0.0f;
    if (!inSupport(d, r2)) {
        return 0.0f;
    }
    throw std::runtime_error("Net yet implemented!");
}
