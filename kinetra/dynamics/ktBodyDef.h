#pragma once

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktBodyDef {
public:
    ktBodyDef(ktVec2 position_, float angle_) : position(position_), angle(angle_) {}

    ktMassData massData;
    void* userData = nullptr;
    ktVec2 position;
    float angle = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    // Sets the bullet and fixed-rotation marks as well (the flag is their union), so a default
    // definition gives a body that does not rotate.
    bool allowFreeze = true;
    bool isSleeping = false;
    bool fixedRotation = false;
    bool isBullet = false;
};
