#pragma once

#include "kinetra/dynamics/fluid/smoothingKernals/ktSmoothingKernel.h"

// The pressure kernel: its gradient stays large near the centre, so close particles repel strongly.
class ktSKSpiky final : public ktSmoothingKernel {
public:
    ktSKSpiky();
    explicit ktSKSpiky(float h_);

    void computeFactor() override;
    float value(const ktVec2& d) const override;
    ktVec2 gradient(const ktVec2& d) const override;
    // Not provided: throws inside the support.
    float laplacian(const ktVec2& d) const override;
};
