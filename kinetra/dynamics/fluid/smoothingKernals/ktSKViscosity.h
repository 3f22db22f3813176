#pragma once

#include "kinetra/dynamics/fluid/smoothingKernals/ktSmoothingKernel.h"

// The viscosity kernel: its Laplacian is positive everywhere in the support, so viscous forces only
// ever damp relative motion.
class ktSKViscosity final : public ktSmoothingKernel {
public:
    ktSKViscosity();
    explicit ktSKViscosity(float h_);

    void computeFactor() override;
    float value(const ktVec2& d) const override;
    // Not provided: throws inside the support.
    ktVec2 gradient(const ktVec2& d) const override;
    float laplacian(const ktVec2& d) const override;
};
