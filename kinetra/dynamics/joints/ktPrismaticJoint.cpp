/*
 * Solves a slide as three coupled rows: no motion across the axis, no relative turning and, when a
 * limit is active, a one-sided stop along the axis, with the motor as a separate impulse on that
 * same axis. prepareConstraints caches centres, inverse masses, arms and K and applies the carried
 * impulses, and the velocity passes add to them. The position passes rebuild arms and K from the
 * moved bodies but reuse the cached centres and masses, so preparation has to come first.
 */
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"

#include <cmath>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/joints/ktSlideAxis.h"
#include "kinetra/dynamics/ktBody.h"

using namespace kinetra::detail;

namespace {

// Rows perpendicular, angular and axial.
ConstraintRows prismaticRows(const ktPrismaticJoint& joint) {
    // The angular row pushes in no direction and turns each body by the impulse itself, hence its
    // arms of 1.
    return slideRows(joint, {0, joint.s1, joint.s2}, {ConstraintRow::noDirection, 1.0f, 1.0f},
                     {1, joint.a1, joint.a2});
}

}  // namespace

// join comes first because anchorSlideAt gets the bodies only through the definition. Bodies at
// angles 0.5 and 0.75 give a reference angle of 0.25, which the position pass then holds.
void ktPrismaticJointDef::initialize(ktBody* b1, ktBody* b2, const ktVec2& anchor, const ktVec2& axis) {
    join(ktJointType::prismatic, b1, b2);
    anchorSlideAt(*this, anchor, axis);
    referenceAngle = b2->angle() - b1->angle();
}

// impulse, motorMass, motorImpulse, axis and perp start at 0 from their initialisers.
ktPrismaticJoint::ktPrismaticJoint(const ktPrismaticJointDef& def)
    : ktJoint(def),
      localAnchor1(def.localAnchor1),
      localAnchor2(def.localAnchor2),
      localXAxis1(def.localAxis1),
      localYAxis1(-def.localAxis1.y, def.localAxis1.x),
      referenceAngle(def.referenceAngle),
      lowerTranslation(def.lowerTranslation),
      upperTranslation(def.upperTranslation),
      maxMotorForce(def.maxMotorForce),
      motorSpeed(def.motorSpeed),
      limitEnabled(def.enableLimit),
      motorEnabled(def.enableMotor) {}

ktVec2 ktPrismaticJoint::getWorldAnchor1() const { return body1->worldPoint(localAnchor1); }

ktVec2 ktPrismaticJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor2); }

ktVec2 ktPrismaticJoint::getConstraintForce(float invDt) const {
    // Motor and limit act along the same axis, so their impulses add up; invDt turns the step's
    // impulse into a force.
    return invDt * (impulse.x * perp + (motorImpulse + impulse.z) * axis);
}

float ktPrismaticJoint::getConstraintTorque(float invDt) const { return invDt * impulse.y; }

float ktPrismaticJoint::getJointTranslation() const {
    return slideTranslation(body1, body2, localAnchor1, localAnchor2, localXAxis1);
}

float ktPrismaticJoint::getJointSpeed() const {
    return slideSpeed(body1, body2, localAnchor1, localAnchor2, localXAxis1);
}

// Both bodies are woken, as in the other setters, so that the change also acts on a slide at rest.
// limitState itself follows in the next prepareConstraints.
void ktPrismaticJoint::enableLimit(bool flag) {
    wakeBodies();
    limitEnabled = flag;
}

void ktPrismaticJoint::setLimits(float lower, float upper) {
    wakeBodies();
    lowerTranslation = lower;
    upperTranslation = upper;
}

// Switching off leaves motorImpulse as it is until the next prepareConstraints clears it, so
// getMotorForce reports the old value until then.
void ktPrismaticJoint::enableMotor(bool flag) {
    wakeBodies();
    motorEnabled = flag;
}

void ktPrismaticJoint::setMotorSpeed(float speed) {
    wakeBodies();
    motorSpeed = speed;
}

void ktPrismaticJoint::setMaxMotorForce(float force) {
    wakeBodies();
    maxMotorForce = force;
}

// K is symmetric, and each entry tells how an impulse in one row changes the speed of another.
// Mass appears only on the diagonal: perp and axis are at right angles, and the angular row pushes
// nowhere. With i1 = 1, i2 = 2, s1 = 1 and s2 = 3 the perpendicular-angular entry is 1 + 6 = 7.
void ktPrismaticJoint::buildK() {
    const float i1 = invInertia1, i2 = invInertia2;
    K.col1.x = slideRowMass(*this, s1, s2);
    K.col2.x = i1 * s1 + i2 * s2;
    K.col3.x = i1 * s1 * a1 + i2 * s2 * a2;
    K.col1.y = K.col2.x;
    K.col2.y = i1 + i2;
    K.col3.y = i1 * a1 + i2 * a2;
    K.col1.z = K.col3.x;
    K.col2.z = K.col3.y;
    K.col3.z = slideRowMass(*this, a1, a2);
}

// Body2 takes the impulse and body1 its opposite, so a positive axial part drives body2 forward
// along the axis.
void ktPrismaticJoint::applyImpulse(const ktVec3& imp, ktVec2& v1, float& w1, ktVec2& v2, float& w2) const {
    ktVec2 p = imp.x * perp + imp.z * axis;
    float l1 = imp.x * s1 + imp.y + imp.z * a1;
    float l2 = imp.x * s2 + imp.y + imp.z * a2;
    v1 -= invMass1 * p;
    w1 -= invInertia1 * l1;
    v2 += invMass2 * p;
    w2 += invInertia2 * l2;
}

void ktPrismaticJoint::prepareConstraints(ktTimeStep step) {
    localCenter1 = body1->localCenter();
    localCenter2 = body2->localCenter();
    ktVec2 r1 = anchorArm(body1->transform.rotation, localAnchor1, localCenter1);
    ktVec2 r2 = anchorArm(body2->transform.rotation, localAnchor2, localCenter2);
    // From body1's anchor to body2's, so its part along the axis is the translation. d + r1
    // reaches from body1's centre to body2's anchor.
    ktVec2 d = body2->sweep.center + r2 - body1->sweep.center - r1;

    invMass1 = body1->inverseMass;
    invInertia1 = body1->inverseInertia;
    invMass2 = body2->inverseMass;
    invInertia2 = body2->inverseInertia;

    // Order matters: motorMass needs the axial arms, and buildK needs both pairs of arms and the
    // inverse masses above.
    slideRow(body1->transform.rotation, localXAxis1, d, r1, r2, axis, a1, a2);
    motorMass = effectiveMass(slideRowMass(*this, a1, a2));
    slideRow(body1->transform.rotation, localYAxis1, d, r1, r2, perp, s1, s2);

    buildK();

    if (advanceSlideLimit(limitState, limitEnabled, dot(axis, d), lowerTranslation, upperTranslation)) {
        // Only the limit part is dropped; the perpendicular and angular parts may still carry
        // over.
        impulse.z = 0.0f;
    }

    if (!motorEnabled) {
        // Otherwise the warm start would go on pushing with the impulse of a motor that is off.
        motorImpulse = 0.0f;
    }

    // An ill-conditioned slide starts cold: its accumulated impulse is not to be trusted.
    if (carriesImpulse(step) && !isIllConditioned(K) && !isCarriedImpulseStale(body1, d + r1, body2, r2)) {
        // An impulse is force times step, so halving the step halves it: 4 becomes 2 at a ratio of
        // 0.5.
        impulse = step.dtRatio * impulse;
        motorImpulse *= step.dtRatio;
        applyImpulse(ktVec3(impulse.x, impulse.y, motorImpulse + impulse.z), body1->linearVelocity,
                     body1->angularVelocity, body2->linearVelocity, body2->angularVelocity);
    } else {
        impulse = ktVec3();
        motorImpulse = 0.0f;
    }
}

void ktPrismaticJoint::solveVelocityPass(ktTimeStep step) {
    ktVec2 v1 = body1->linearVelocity;
    float w1 = body1->angularVelocity;
    ktVec2 v2 = body2->linearVelocity;
    float w2 = body2->angularVelocity;

    // The motor goes first, so that the rows below can correct what it disturbs.
    solveSlideMotor(*this, step.dt, v1, w1, v2, w2);

    ktVec2 cdot1(dot(perp, v2 - v1) + s2 * w2 - s1 * w1, w2 - w1);

    if (limitEnabled && limitState != ktLimitState::inactive) {
        float cdot2 = dot(axis, v2 - v1) + a2 * w2 - a1 * w1;
        ktVec3 f1 = impulse;
        // The total is clamped, not the increment: at the lower limit it may only push body2
        // forward, at the upper only back. With 1 gathered and a solve of -3, the lower limit
        // clamps -2 to 0 and -1 is applied. Other active states stay unclamped.
        impulse = impulse + solveConstraint(K, -ktVec3(cdot1.x, cdot1.y, cdot2), prismaticRows(*this));
        if (limitState == ktLimitState::atLower) {
            impulse.z = ktMax(impulse.z, 0.0f);
        } else if (limitState == ktLimitState::atUpper) {
            impulse.z = ktMin(impulse.z, 0.0f);
        }
        // The perpendicular and angular rows again, given the clamped axial impulse.
        ktVec2 b = -cdot1 - (impulse.z - f1.z) * ktVec2(K.col3.x, K.col3.y);
        // b already allows for the speed the axial change causes in these two rows. The solve
        // yields their change, so the old totals in f1 are added back.
        ktVec2 point = solveUpperBlock(K, b, prismaticRows(*this)) + ktVec2(f1.x, f1.y);
        impulse.x = point.x;
        impulse.y = point.y;
        applyImpulse(impulse - f1, v1, w1, v2, w2);
    } else {
        ktVec2 df = solveUpperBlock(K, -cdot1, prismaticRows(*this));
        impulse.x += df.x;
        impulse.y += df.y;
        applyImpulse(ktVec3(df.x, df.y, 0.0f), v1, w1, v2, w2);
    }

    body1->linearVelocity = v1;
    body1->angularVelocity = w1;
    body2->linearVelocity = v2;
    body2->angularVelocity = w2;
}

bool ktPrismaticJoint::solvePositionPass(float) {
    // References into the sweeps: applyImpulse below moves the bodies through them.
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
    if (limitEnabled) {
        // Refreshed only with the limit on; otherwise imp.z is 0 and the older axis has no part in
        // the move.
        slideRow(rotation1, localXAxis1, d, r1, r2, axis, a1, a2);
        limit = slideLimitError(dot(axis, d), lowerTranslation, upperTranslation);
    }

    slideRow(rotation1, localYAxis1, d, r1, r2, perp, s1, s2);
    ktVec2 c(dot(perp, d), theta2 - theta1 - referenceAngle);
    // Errors are taken before the correction, so a pass that starts out of tolerance returns false
    // even if it repairs everything.
    float linearError = ktMax(limit.error, std::fabs(c.x));
    float angularError = std::fabs(c.y);

    buildK();
    ktVec3 imp;
    if (limit.active) {
        imp = solveConstraint(K, -ktVec3(c.x, c.y, limit.correction), prismaticRows(*this));
    } else {
        ktVec2 point = solveUpperBlock(K, -c, prismaticRows(*this));
        imp = ktVec3(point.x, point.y, 0.0f);
    }

    ktVec2 p = imp.x * perp + imp.z * axis;
    // One factor scales the whole impulse, which keeps the proportion between its rows. The
    // products of impulse and arm are formed in double, where two floats cannot overflow.
    imp = passScale(passMove(invMass1, p, invInertia1, appliedAngular(double(imp.x) * s1, imp.y, double(imp.z) * a1),
                             d + r1),
                    passMove(invMass2, p, invInertia2, appliedAngular(double(imp.x) * s2, imp.y, double(imp.z) * a2),
                             r2)) *
          imp;
    applyImpulse(imp, c1, theta1, c2, theta2);
    // Only the sweeps have moved so far; the transforms have to follow them.
    body1->updateTransform();
    body2->updateTransform();

    return linearError <= linearSlop && angularError <= static_cast<float>(angularSlop);
}
