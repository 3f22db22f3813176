#pragma once

#include "kinetra/dynamics/fluid/smoothingKernals/ktSmoothingKernel.h"

// The density kernel: smooth at the centre, with value and gradient falling to zero at h.
class ktSKPoly6 final : public ktSmoothingKernel {
public:
    ktSKPoly6();
    explicit ktSKPoly6(float h_);

    void computeFactor() override;
    float value(const ktVec2& d) const override;
    ktVec2 gradient(const ktVec2& d) const override;
    // Not provided: throws inside the support.
    float laplacian(const ktVec2& d) const override;
};
