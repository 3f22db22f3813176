#pragma once

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/forces/ktForceGenerator.h"

class ktShape;

// Lift and drag of a fluid filling y < surfaceLevel. Its parameters are plain fields, set directly.
class ktBuoyancy : public ktForceGenerator {
public:
    void evaluate() override;

    float density = 0.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    ktVec2 velocity;
    ktVec2 liftDirection;
    float surfaceLevel = 0.0f;
};
