#pragma once

#include "kinetra/common/ktMath.h"

class ktBody;

// What the joints that slide body2 along an axis fixed in body1 (prismatic, line) share.

// How far anchor 2 stands from anchor 1 along the axis.
float slideTranslation(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1,
                       const ktVec2& localAnchor2, const ktVec2& localAxis1);

// Rate of change of slideTranslation, the turning of the axis with body1 included.
float slideSpeed(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1, const ktVec2& localAnchor2,
                 const ktVec2& localAxis1);

// One position correction of a translation beyond its limits.
struct ktSlideLimitError {
    float correction = 0.0f;  // position error of the axial row, clamped to one pass
    float error = 0.0f;       // how far the limits are violated
    bool active = false;
};

ktSlideLimitError slideLimitError(float translation, float lower, float upper);
