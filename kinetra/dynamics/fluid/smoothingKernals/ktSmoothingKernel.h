#pragma once

#include "kinetra/common/ktMath.h"

// A smoothing kernel of support radius h with its powers of h and its normalisation factor. Every
// operation is zero outside the support; inside, the squared distance is kept at least floatEpsilon so
// that coincident particles stay finite.
class ktSmoothingKernel {
public:
    virtual ~ktSmoothingKernel() = default;

    virtual void computeFactor() = 0;
    virtual float value(const ktVec2& d) const = 0;
    virtual ktVec2 gradient(const ktVec2& d) const = 0;
    virtual float laplacian(const ktVec2& d) const = 0;

    float factor = 1.0f;
    float h = 1.0f;
    float h2 = 1.0f;
    float h3 = 1.0f;

protected:
    // The derived constructors call computeFactor: a base constructor cannot reach their override.
    ktSmoothingKernel() = default;
    explicit ktSmoothingKernel(float h_);

    // False outside the support; otherwise r2 is d·d raised to floatEpsilon.
    bool inSupport(const ktVec2& d, float& r2) const {
        r2 = dot(d, d);
        if (r2 > h2) {
            return false;
        }
        r2 = ktMax(r2, floatEpsilon);
        return true;
    }
};
