#pragma once

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/forces/ktForceGenerator.h"

// Pulls its body towards a fixed point, linearly with the offset, faded in between two radii.
class ktAttractor : public ktForceGenerator {
public:
    ktAttractor(ktBody* body, ktVec2 center, float strength, float minRadius, float maxRadius);
    void evaluate() override;

    ktVec2 center;
    float strength = 0.0f;
    float minRadius = 0.0f;
    float maxRadius = 0.0f;
};
