#include "kinetra/dynamics/joints/ktSlideAxis.h"

#include <cmath>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/ktBody.h"

float slideTranslation(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1,
                       const ktVec2& localAnchor2, const ktVec2& localAxis1) {
    ktVec2 p1 = body1->worldPoint(localAnchor1);
    ktVec2 p2 = body2->worldPoint(localAnchor2);
    return dot(p2 - p1, body1->worldVector(localAxis1));
}

float slideSpeed(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1, const ktVec2& localAnchor2,
                 const ktVec2& localAxis1) {
    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    ktVec2 p1 = body1->sweep.center + r1;
    ktVec2 p2 = body2->sweep.center + r2;
    ktVec2 d = p2 - p1;
    ktVec2 axis = body1->worldVector(localAxis1);
    float w1 = body1->angularVelocity;
    float w2 = body2->angularVelocity;
    return dot(d, cross(w1, axis)) +
           dot(axis, body2->linearVelocity + cross(w2, r2) - body1->linearVelocity - cross(w1, r1));
}

ktSlideLimitError slideLimitError(float translation, float lower, float upper) {
    ktSlideLimitError limit;
    if (std::fabs(upper - lower) < 2.0f * linearSlop) {
        // Limits this close hold the translation between them.
        float offset = translation - 0.5f * (lower + upper);
        limit.correction = ktClamp(offset, -maxLinearCorrection, maxLinearCorrection);
        limit.error = std::fabs(offset);
        limit.active = true;
    } else if (translation <= lower) {
        limit.correction = ktMax(ktMin(translation - lower + linearSlop, 0.0f), -maxLinearCorrection);
        limit.error = lower - translation;
        limit.active = true;
    } else if (translation >= upper) {
        limit.correction = ktMax(ktMin(translation - upper - linearSlop, maxLinearCorrection), 0.0f);
        limit.error = translation - upper;
        limit.active = true;
    }
    return limit;
}
