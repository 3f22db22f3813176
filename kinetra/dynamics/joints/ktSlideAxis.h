#pragma once

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"

class ktBody;

// What the joints that slide body2 along an axis fixed in body1 (prismatic, line) share. Internal
// to the joints.

namespace kinetra::detail {

// Anchors a slide definition's bodies at the world point anchor with its axis along the world
// direction axis, turned to unit length.
template <class SlideDef>
void anchorSlideAt(SlideDef& def, const ktVec2& anchor, ktVec2 axis) {
    anchorBothAt(def, anchor);
    axis.normalize();
    def.localAxis1 = def.body1->localVector(axis);
}

// How far anchor 2 stands from anchor 1 along the axis.
float slideTranslation(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1,
                       const ktVec2& localAnchor2, const ktVec2& localAxis1);

// Rate of change of slideTranslation, the turning of the axis with body1 included.
float slideSpeed(const ktBody* body1, const ktBody* body2, const ktVec2& localAnchor1, const ktVec2& localAnchor2,
                 const ktVec2& localAxis1);

// A row along localDirection, fixed in body1 of orientation rotation1, for arms r1, r2 and d from
// anchor 1 to anchor 2: its world direction and the lever arms of both bodies about it.
void slideRow(const ktMat2x2& rotation1, const ktVec2& localDirection, const ktVec2& d, const ktVec2& r1,
              const ktVec2& r2, ktVec2& direction, float& lever1, float& lever2);

// The row's diagonal entry of K from the joint's cached inverse masses.
float slideRowMass(const ktJoint& joint, float lever1, float lever2);

// The rows of the joint's K, with its cached inverse masses.
ConstraintRows slideRows(const ktJoint& joint, const ConstraintRow& row0, const ConstraintRow& row1,
                         const ConstraintRow& row2 = {});

// Moves the limit state on for this step. True when the accumulated limit impulse is to be
// dropped, which a disabled limit's always is: it keeps its state but must not push on through
// warm starting.
bool advanceSlideLimit(ktLimitState& state, bool enabled, float translation, float lower, float upper);

// One velocity iteration of the motor along the axial row of a slide joint (axis, a1, a2):
// the accumulated impulse moves toward the motor speed within dt times the force cap and the
// change acts on v1, w1, v2, w2. Nothing while the motor is off or the limits hold the slide.
template <class SlideJoint>
void solveSlideMotor(SlideJoint& joint, float dt, ktVec2& v1, float& w1, ktVec2& v2, float& w2) {
    if (!joint.motorEnabled || joint.limitState == ktLimitState::equal) {
        return;
    }
    const float m1 = joint.invMass1, i1 = joint.invInertia1, m2 = joint.invMass2, i2 = joint.invInertia2;
    float cdot = dot(joint.axis, v2 - v1) + joint.a2 * w2 - joint.a1 * w1;
    float candidate = joint.motorImpulse + joint.motorMass * (joint.motorSpeed - cdot);
    float maxImpulse = dt * joint.maxMotorForce;
    float old = joint.motorImpulse;
    joint.motorImpulse = ktMax(ktMin(candidate, maxImpulse), -maxImpulse);
    float f = joint.motorImpulse - old;
    ktVec2 p = f * joint.axis;
    v1 -= m1 * p;
    w1 -= i1 * f * joint.a1;
    v2 += m2 * p;
    w2 += i2 * f * joint.a2;
}

// One position correction of a translation beyond its limits.
struct SlideLimitError {
    float correction = 0.0f;  // position error of the axial row, clamped to one pass
    float error = 0.0f;       // how far the limits are violated
    bool active = false;
};

SlideLimitError slideLimitError(float translation, float lower, float upper);

}  // namespace kinetra::detail
