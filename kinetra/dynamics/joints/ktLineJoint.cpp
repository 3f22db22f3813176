/*
 * Keeps body2's anchor on a line fixed in body1 while both bodies stay free to turn, with an
 * optional limit and motor along that line. A step starts in prepareConstraints, which copies
 * masses, builds the perpendicular and axial rows with their matrix K, and applies the carried
 * impulses. Velocity passes then add to those impulses using the same rows. Position passes
 * rebuild the rows from the moved pose and shift the bodies directly. They overwrite the shared
 * rows and K, so velocity passes need a fresh prepareConstraints first.
 */
#include "kinetra/dynamics/joints/ktLineJoint.h"

#include <cmath>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/joints/ktSlideAxis.h"
#include "kinetra/dynamics/ktBody.h"

using namespace kinetra::detail;

namespace {

// Rows perpendicular and axial.
ConstraintRows lineRows(const ktLineJoint& joint) {
    // The order must match K, perpendicular first. The differing direction indices 0 and 1 keep
    // the inverse masses out of the off-diagonal entry.
    return slideRows(joint, {0, joint.s1, joint.s2}, {1, joint.a1, joint.a2});
}

}  // namespace

void ktLineJointDef::initialize(ktBody* b1, ktBody* b2, const ktVec2& anchor, const ktVec2& axis) {
    join(ktJointType::line, b1, b2);
    anchorSlideAt(*this, anchor, axis);
}

// axis, perp, impulse, motorMass and motorImpulse start at 0 from their initialisers.
ktLineJoint::ktLineJoint(const ktLineJointDef& def)
    : ktJoint(def),
      localAnchor1(def.localAnchor1),
      localAnchor2(def.localAnchor2),
      localXAxis1(def.localAxis1),
      localYAxis1(-def.localAxis1.y, def.localAxis1.x),
      lowerTranslation(def.lowerTranslation),
      upperTranslation(def.upperTranslation),
      maxMotorForce(def.maxMotorForce),
      motorSpeed(def.motorSpeed),
      limitEnabled(def.enableLimit),
      motorEnabled(def.enableMotor) {}

ktVec2 ktLineJoint::getWorldAnchor1() const { return body1->worldPoint(localAnchor1); }

ktVec2 ktLineJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor2); }

// Motor and limit both push along axis, so their impulses add up; multiplying by invDt turns
// impulse into force, so 0.5 at invDt 60 reports 30.
ktVec2 ktLineJoint::getConstraintForce(float invDt) const {
    return invDt * (impulse.x * perp + (motorImpulse + impulse.y) * axis);
}

// No row resists relative rotation, so there is no torque to report.
float ktLineJoint::getConstraintTorque(float) const { return 0.0f; }

float ktLineJoint::getJointTranslation() const {
    return slideTranslation(body1, body2, localAnchor1, localAnchor2, localXAxis1);
}

float ktLineJoint::getJointSpeed() const { return slideSpeed(body1, body2, localAnchor1, localAnchor2, localXAxis1); }

void ktLineJoint::enableLimit(bool flag) {
    wakeBodies();
    limitEnabled = flag;
}

void ktLineJoint::setLimits(float lower, float upper) {
    wakeBodies();
    lowerTranslation = lower;
    upperTranslation = upper;
}

void ktLineJoint::enableMotor(bool flag) {
    wakeBodies();
    // Switching off leaves motorImpulse as it is until the next prepareConstraints clears it.
    motorEnabled = flag;
}

void ktLineJoint::setMotorSpeed(float speed) {
    wakeBodies();
    motorSpeed = speed;
}

void ktLineJoint::setMaxMotorForce(float force) {
    wakeBodies();
    maxMotorForce = force;
}

// Reads s1, s2, a1 and a2, so it must follow the slideRow calls. The off-diagonal entry has no
// mass term because perp and axis are orthogonal; only the lever arms couple the two rows.
void ktLineJoint::buildK() {
    const float i1 = invInertia1, i2 = invInertia2;
    K.col1.x = slideRowMass(*this, s1, s2);
    K.col2.x = i1 * s1 * a1 + i2 * s2 * a2;
    K.col1.y = K.col2.x;
    K.col2.y = slideRowMass(*this, a1, a2);
}

// Serves velocities and positions alike: solvePositionPass hands in centres and angles instead.
// Body1 gets the opposite of what body2 gets.
void ktLineJoint::applyImpulse(const ktVec2& imp, ktVec2& v1, float& w1, ktVec2& v2, float& w2) const {
    ktVec2 p = imp.x * perp + imp.y * axis;
    float l1 = imp.x * s1 + imp.y * a1;
    float l2 = imp.x * s2 + imp.y * a2;
    v1 -= invMass1 * p;
    w1 -= invInertia1 * l1;
    v2 += invMass2 * p;
    w2 += invInertia2 * l2;
}

void ktLineJoint::prepareConstraints(ktTimeStep step) {
    // These copies also serve the later passes; the inverse masses are NaN until this has run.
    localCenter1 = body1->localCenter();
    localCenter2 = body2->localCenter();
    invMass1 = body1->inverseMass;
    invInertia1 = body1->inverseInertia;
    invMass2 = body2->inverseMass;
    invInertia2 = body2->inverseInertia;
    ktVec2 r1 = anchorArm(body1->transform.rotation, localAnchor1, localCenter1);
    ktVec2 r2 = anchorArm(body2->transform.rotation, localAnchor2, localCenter2);
    ktVec2 d = body2->sweep.center + r2 - body1->sweep.center - r1;

    slideRow(body1->transform.rotation, localXAxis1, d, r1, r2, axis, a1, a2);
    motorMass = effectiveMass(slideRowMass(*this, a1, a2));
    slideRow(body1->transform.rotation, localYAxis1, d, r1, r2, perp, s1, s2);

    buildK();

    // Done before the warm start, so a push gathered at a limit that no longer holds is not
    // applied again.
    if (advanceSlideLimit(limitState, limitEnabled, dot(axis, d), lowerTranslation, upperTranslation)) {
        impulse.y = 0.0f;
    }

    if (!motorEnabled) {
        motorImpulse = 0.0f;
    }

    // A long arm that turned far last step starts cold; body1's arm reaches anchor 2.
    if (carriesImpulse(step) && !isCarriedImpulseStale(body1, d + r1, body2, r2)) {
        // An impulse is force times time, so it scales with the step: 0.4 at a ratio of 0.5
        // carries over as 0.2.
        impulse = step.dtRatio * impulse;
        motorImpulse *= step.dtRatio;
        applyImpulse(ktVec2(impulse.x, motorImpulse + impulse.y), body1->linearVelocity, body1->angularVelocity,
                     body2->linearVelocity, body2->angularVelocity);
    } else {
        // Clearing matters as well when prepareJoint repeats the call cold, since the first call
        // has already scaled these impulses.
        impulse = ktVec2();
        motorImpulse = 0.0f;
    }
}

void ktLineJoint::solveVelocityPass(ktTimeStep step) {
    ktVec2 v1 = body1->linearVelocity;
    float w1 = body1->angularVelocity;
    ktVec2 v2 = body2->linearVelocity;
    float w2 = body2->angularVelocity;

    // Runs before the row speeds are measured, so the perpendicular and limit rows have the last
    // word on the velocities.
    solveSlideMotor(*this, step.dt, v1, w1, v2, w2);

    float cdot1 = dot(perp, v2 - v1) + s2 * w2 - s1 * w1;

    if (limitEnabled && limitState != ktLimitState::inactive) {
        float cdot2 = dot(axis, v2 - v1) + a2 * w2 - a1 * w1;
        ktVec2 f1 = impulse;
        impulse += solveConstraint(K, -ktVec2(cdot1, cdot2), lineRows(*this));
        // The clamp acts on the accumulated impulse, not on the increment. At the lower limit, a
        // held 2 with a solved -3 totals -1 and becomes 0, so -2 is applied. With equal limits
        // neither branch runs and either sign is allowed.
        if (limitState == ktLimitState::atLower) {
            impulse.y = ktMax(impulse.y, 0.0f);
        } else if (limitState == ktLimitState::atUpper) {
            impulse.y = ktMin(impulse.y, 0.0f);
        }
        // The perpendicular row again, given the clamped axial impulse.
        impulse.x = perpendicularImpulse(-cdot1 - (impulse.y - f1.y) * K.col2.x) + f1.x;
        applyImpulse(impulse - f1, v1, w1, v2, w2);
    } else {
        float df = perpendicularImpulse(-cdot1);
        impulse.x += df;
        applyImpulse(ktVec2(df, 0.0f), v1, w1, v2, w2);
    }

    body1->linearVelocity = v1;
    body1->angularVelocity = w1;
    body2->linearVelocity = v2;
    body2->angularVelocity = w2;
}

bool ktLineJoint::solvePositionPass(float) {
    // References into the sweeps, so applyImpulse below moves the bodies themselves.
    ktVec2& c1 = body1->sweep.center;
    float& theta1 = body1->sweep.angle;
    ktVec2& c2 = body2->sweep.center;
    float& theta2 = body2->sweep.angle;
    ktMat2x2 rotation1 = ktMat2x2::fromAngle(theta1);
    ktMat2x2 rotation2 = ktMat2x2::fromAngle(theta2);
    ktVec2 r1 = anchorArm(rotation1, localAnchor1, localCenter1);
    ktVec2 r2 = anchorArm(rotation2, localAnchor2, localCenter2);
    ktVec2 d = c2 + r2 - c1 - r1;

    SlideLimitError limit;
    // With the limit off, axis, a1 and a2 keep older values, which drop out because imp.y is then
    // 0.
    if (limitEnabled) {
        slideRow(rotation1, localXAxis1, d, r1, r2, axis, a1, a2);
        limit = slideLimitError(dot(axis, d), lowerTranslation, upperTranslation);
    }

    slideRow(rotation1, localYAxis1, d, r1, r2, perp, s1, s2);
    float c = dot(perp, d);
    float linearError = ktMax(limit.error, std::fabs(c));

    buildK();
    ktVec2 imp = limit.active ? solveConstraint(K, -ktVec2(c, limit.correction), lineRows(*this))
                              : ktVec2(perpendicularImpulse(-c), 0.0f);

    ktVec2 p = imp.x * perp + imp.y * axis;
    // Both components shrink by one factor, which keeps the correction's direction. A pass that
    // would turn a body by 2 is scaled by 0.5 / 2 = 0.25. Body1's lever is d + r1, as its arm
    // reaches to anchor 2.
    imp *= passScale(passMove(invMass1, p, invInertia1, appliedAngular(double(imp.x) * s1, double(imp.y) * a1), d + r1),
                     passMove(invMass2, p, invInertia2, appliedAngular(double(imp.x) * s2, double(imp.y) * a2), r2));
    applyImpulse(imp, c1, theta1, c2, theta2);
    body1->updateTransform();
    body2->updateTransform();

    // Judges the error found before this pass's move, so a pass that closes a large gap still
    // returns false and a later one confirms it.
    return linearError <= linearSlop;
}
