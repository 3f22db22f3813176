/*
 * Computes the geometry, row terms and limit handling for joints that slide one body along an axis
 * fixed in another. Translation and speed measure the motion along that axis; slideRow yields
 * levers that slideRowMass turns into a diagonal entry. The limit is handled twice:
 * advanceSlideLimit moves a stored state on, while slideLimitError judges a translation afresh
 * without that state.
 */
#include "kinetra/dynamics/joints/ktSlideAxis.h"

#include <cmath>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/ktBody.h"

namespace kinetra::detail {

float slideTranslation(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1,
                       const ktVec2& localAnchor2, const ktVec2& localAxis1) {
    ktVec2 p1 = body1->worldPoint(localAnchor1);
    ktVec2 p2 = body2->worldPoint(localAnchor2);
    // Only the part along the axis counts: anchors (3, 4) apart on the axis (1, 0) give 3.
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
    // Product rule on dot(d, axis): the first term is the axis turning with body1, the second the
    // anchors moving apart. With d = (0, 2), axis (1, 0) and w1 = 1, the first term is 2.
    return dot(d, cross(w1, axis)) +
           dot(axis, body2->linearVelocity + cross(w2, r2) - body1->linearVelocity - cross(w1, r1));
}

void slideRow(const ktMat2x2& rotation1, const ktVec2& localDirection, const ktVec2& d, const ktVec2& r1,
              const ktVec2& r2, ktVec2& direction, float& lever1, float& lever2) {
    direction = mul(rotation1, localDirection);
    // The row acts at anchor 2, so body1's arm runs from its centre through anchor 1 to there.
    // With r1 = (1, 0), d = (2, 0) and direction (0, 1) the lever is 3.
    lever1 = cross(d + r1, direction);
    lever2 = cross(r2, direction);
}

float slideRowMass(const ktJoint& joint, float lever1, float lever2) {
    // Holds for a direction of unit length. Inverse masses of 1, inverse inertias of 0.5 and
    // levers 2 and 0 give 1 + 1 + 2 = 4.
    return joint.invMass1 + joint.invMass2 + joint.invInertia1 * (lever1 * lever1) +
           joint.invInertia2 * (lever2 * lever2);
}

ConstraintRows slideRows(const ktJoint& joint, const ConstraintRow& row0, const ConstraintRow& row1,
                         const ConstraintRow& row2) {
    return {joint.invMass1, joint.invInertia1, joint.invMass2, joint.invInertia2, {row0, row1, row2}};
}

bool advanceSlideLimit(ktLimitState& state, bool enabled, float translation, float lower, float upper) {
    if (!enabled) {
        return true;
    }
    bool reset = false;
    state = nextLimitState(state, translation, lower, upper, 2.0f * linearSlop, reset);
    return reset;
}

SlideLimitError slideLimitError(float translation, float lower, float upper) {
    SlideLimitError limit;
    if (std::fabs(upper - lower) < 2.0f * linearSlop) {
        // Limits this close hold the translation between them.
        float offset = translation - 0.5f * (lower + upper);
        limit.correction = ktClamp(offset, -maxLinearCorrection, maxLinearCorrection);
        limit.error = std::fabs(offset);
        limit.active = true;
    } else if (translation <= lower) {
        // Exactly at the limit the correction and error are 0, yet active is set. Beyond it,
        // linearSlop of the violation is left uncorrected.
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

}  // namespace kinetra::detail
