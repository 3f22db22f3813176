/*
 * Solves a pin between two bodies by impulses, with an optional angle limit and motor. Each step,
 * prepareConstraints builds the constraint matrices, moves the limit state on and applies last
 * step's impulses again. solveVelocityPass then adds to those impulses, and solvePositionPass
 * corrects the remaining drift directly in the sweeps. The passes read mass, motorMass and
 * limitState as prepareConstraints left them, so it has to run first. The setters change settings
 * only, which take effect when the solver next reads them.
 */
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"

#include <cmath>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/ktBody.h"

using namespace kinetra::detail;

namespace {

// The point rows (x, y) and the angle row of the pin, for arms r1, r2.
ConstraintRows pinRows(const ktBody* body1, const ktBody* body2, const ktVec2& r1, const ktVec2& r2) {
    // Each row holds its direction (0 for x, 1 for y) and the lever of each arm about it, which is
    // cross(r, direction). An arm r1 of (2, 3) gives the lever -3 in the x row and 2 in the y row.
    // The angle row has no direction and turns both bodies with lever 1.
    return {body1->inverseMass,
            body1->inverseInertia,
            body2->inverseMass,
            body2->inverseInertia,
            {{0, -r1.y, -r2.y}, {1, r1.x, r2.x}, {ConstraintRow::noDirection, 1.0f, 1.0f}}};
}

}  // namespace

void ktRevoluteJointDef::initialize(ktBody* b1, ktBody* b2, const ktVec2& anchor) {
    // The bodies must be set first, because anchorBothAt gets only the definition and the anchor
    // and has to find them there.
    join(ktJointType::revolute, b1, b2);
    anchorBothAt(*this, anchor);
    // With b1 at 0.5 and b2 at 1.25 this stores 0.75, which getJointAngle subtracts again to read
    // 0 in this pose.
    referenceAngle = b2->angle() - b1->angle();
}

// impulse and motorImpulse start at 0 from their initialisers.
ktRevoluteJoint::ktRevoluteJoint(const ktRevoluteJointDef& def)
    : ktJoint(def),
      localAnchor1(def.localAnchor1),
      localAnchor2(def.localAnchor2),
      motorEnabled(def.enableMotor),
      maxMotorTorque(def.maxMotorTorque),
      motorSpeed(def.motorSpeed),
      limitEnabled(def.enableLimit),
      referenceAngle(def.referenceAngle),
      lowerAngle(def.lowerAngle),
      upperAngle(def.upperAngle) {}

ktVec2 ktRevoluteJoint::getWorldAnchor1() const { return body1->worldPoint(localAnchor1); }

ktVec2 ktRevoluteJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor2); }

// An impulse is force times step length, so multiplying by 1/dt gives back the force: 2 at 60
// steps per second reads as 120.
ktVec2 ktRevoluteJoint::getConstraintForce(float invDt) const { return invDt * ktVec2(impulse.x, impulse.y); }

float ktRevoluteJoint::getConstraintTorque(float invDt) const { return invDt * impulse.z; }

// The difference is not wrapped, so one full turn reads about 6.28 rather than 0. The solver
// compares the limits with this same unwrapped angle.
float ktRevoluteJoint::getJointAngle() const { return body2->sweep.angle - body1->sweep.angle - referenceAngle; }

float ktRevoluteJoint::getJointSpeed() const { return body2->angularVelocity - body1->angularVelocity; }

void ktRevoluteJoint::enableLimit(bool flag) {
    // The bodies are woken so that a resting pair reacts to the new setting; the other setters do
    // the same.
    wakeBodies();
    limitEnabled = flag;
}

void ktRevoluteJoint::setLimits(float lower, float upper) {
    // limitState is left alone here. While the limit is enabled, the next prepareConstraints
    // judges it against the new angles.
    wakeBodies();
    lowerAngle = lower;
    upperAngle = upper;
}

void ktRevoluteJoint::enableMotor(bool flag) {
    // Switching off leaves motorImpulse standing until the next prepareConstraints clears it, so
    // getMotorTorque can still report the old value in between.
    wakeBodies();
    motorEnabled = flag;
}

void ktRevoluteJoint::setMotorSpeed(float speed) {
    wakeBodies();
    motorSpeed = speed;
}

void ktRevoluteJoint::setMaxMotorTorque(float torque) {
    wakeBodies();
    maxMotorTorque = torque;
}

void ktRevoluteJoint::prepareConstraints(ktTimeStep step) {
    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    float m1 = body1->inverseMass, i1 = body1->inverseInertia;
    float m2 = body2->inverseMass, i2 = body2->inverseInertia;

    // Symmetric matrix that turns an impulse on the three rows into the change of relative
    // velocity. With unit inverse masses and inertias, r1 = (1, 0) and r2 = (0, 0), the diagonal
    // is 2, 3, 2 and col3.y is 1: a push along y also turns the bodies, which is why the rows are
    // solved together.
    mass.col1.x = m1 + m2 + r1.y * r1.y * i1 + r2.y * r2.y * i2;
    mass.col2.x = -r1.y * r1.x * i1 - r2.y * r2.x * i2;
    mass.col3.x = -r1.y * i1 - r2.y * i2;
    mass.col1.y = mass.col2.x;
    mass.col2.y = m1 + m2 + r1.x * r1.x * i1 + r2.x * r2.x * i2;
    mass.col3.y = r1.x * i1 + r2.x * i2;
    mass.col1.z = mass.col3.x;
    mass.col2.z = mass.col3.y;
    mass.col3.z = i1 + i2;

    // Used for the angle alone, by the motor in the velocity pass and by the limit correction in
    // the position pass.
    motorMass = effectiveMass(i1 + i2);

    if (!motorEnabled) {
        // Cleared before the warm start below, which adds motorImpulse without asking whether the
        // motor is on.
        motorImpulse = 0.0f;
    }

    if (limitEnabled) {
        bool reset = false;
        float angle = body2->sweep.angle - body1->sweep.angle - referenceAngle;
        limitState = nextLimitState(limitState, angle, lowerAngle, upperAngle,
                                    2.0f * static_cast<float>(angularSlop), reset);
        // The accumulated limit impulse belongs to the previous limit state, so on a reset it is
        // dropped before it can be applied again.
        if (reset) {
            impulse.z = 0.0f;
        }
    } else {
        // A disabled limit keeps its state but must not push on through warm starting.
        impulse.z = 0.0f;
    }

    // A long-arm pin whose arm turned far last step starts cold.
    if (carriesImpulse(step) && !isCarriedImpulseStale(body1, r1, body2, r2)) {
        // The stored totals are scaled first and then applied, so that they match what the
        // velocities receive. With a dtRatio of 0.5, an impulse of 4 is kept as 2 and acts as 2.
        impulse = step.dtRatio * impulse;
        motorImpulse *= step.dtRatio;
        ktVec2 p(impulse.x, impulse.y);
        body1->linearVelocity -= m1 * p;
        body1->angularVelocity -= i1 * (cross(r1, p) + motorImpulse + impulse.z);
        body2->linearVelocity += m2 * p;
        body2->angularVelocity += i2 * (cross(r2, p) + motorImpulse + impulse.z);
    } else {
        // Nothing was applied to the velocities, so the totals must start from zero as well.
        impulse = ktVec3();
        motorImpulse = 0.0f;
    }
}

void ktRevoluteJoint::solveVelocityPass(ktTimeStep step) {
    // The pass works on copies and writes them back once at the end, so the rows solved later see
    // the velocity changes of the motor.
    ktVec2 v1 = body1->linearVelocity;
    float w1 = body1->angularVelocity;
    ktVec2 v2 = body2->linearVelocity;
    float w2 = body2->angularVelocity;
    float m1 = body1->inverseMass, i1 = body1->inverseInertia;
    float m2 = body2->inverseMass, i2 = body2->inverseInertia;

    if (motorEnabled && limitState != ktLimitState::equal) {
        float cdot = w2 - w1 - motorSpeed;
        float candidate = motorImpulse - motorMass * cdot;
        float maxImpulse = step.dt * maxMotorTorque;
        float old = motorImpulse;
        // The clamp is on the accumulated impulse, not on one pass's share, so repeated passes
        // cannot exceed the torque cap. With a cap of 1, an old total of 0.8 and a candidate of
        // 1.3, the total becomes 1 and only 0.2 is applied.
        motorImpulse = ktMax(ktMin(candidate, maxImpulse), -maxImpulse);
        float amount = motorImpulse - old;
        w1 -= i1 * amount;
        w2 += i2 * amount;
    }

    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    const ConstraintRows rows = pinRows(body1, body2, r1, r2);

    if (limitEnabled && limitState != ktLimitState::inactive) {
        ktVec2 cdot1 = v2 + cross(w2, r2) - v1 - cross(w1, r1);
        float cdot2 = w2 - w1;
        ktVec3 imp = solveConstraint(mass, -ktVec3(cdot1.x, cdot1.y, cdot2), rows);

        if (limitState == ktLimitState::equal) {
            impulse = impulse + imp;
        } else {
            // A limit only pushes: when the accumulated push would turn into a pull, it is
            // released and the point rows are solved alone.
            bool wouldPull = limitState == ktLimitState::atLower ? impulse.z + imp.z < 0.0f
                                                                 : impulse.z + imp.z > 0.0f;
            // At the lower limit, a total of 2 and a new part of -3 would leave -1, a pull. The
            // new part then becomes -2, which takes back exactly what was applied before, and the
            // total ends at 0.
            if (wouldPull) {
                ktVec2 point = solveUpperBlock(mass, -cdot1, rows);
                imp = ktVec3(point.x, point.y, -impulse.z);
                impulse.x += point.x;
                impulse.y += point.y;
                impulse.z = 0.0f;
            }
        }

        ktVec2 p(imp.x, imp.y);
        v1 -= m1 * p;
        w1 -= i1 * (cross(r1, p) + imp.z);
        v2 += m2 * p;
        w2 += i2 * (cross(r2, p) + imp.z);
    } else {
        ktVec2 cdot = v2 + cross(w2, r2) - v1 - cross(w1, r1);
        ktVec2 imp = solveUpperBlock(mass, -cdot, rows);
        impulse.x += imp.x;
        impulse.y += imp.y;
        v1 -= m1 * imp;
        w1 -= i1 * cross(r1, imp);
        v2 += m2 * imp;
        w2 += i2 * cross(r2, imp);
    }

    body1->linearVelocity = v1;
    body1->angularVelocity = w1;
    body2->linearVelocity = v2;
    body2->angularVelocity = w2;
}

bool ktRevoluteJoint::solvePositionPass(float) {
    const float slop = static_cast<float>(angularSlop);
    const float maxCorrection = static_cast<float>(maxAngularCorrection);
    float m1 = body1->inverseMass, i1 = body1->inverseInertia;
    float m2 = body2->inverseMass, i2 = body2->inverseInertia;

    float angularError = 0.0f;
    if (limitEnabled && limitState != ktLimitState::inactive) {
        float angle = body2->sweep.angle - body1->sweep.angle - referenceAngle;
        float c = 0.0f;
        if (limitState == ktLimitState::equal) {
            // Limits this close hold the angle between them.
            c = ktClamp(angle - 0.5f * (lowerAngle + upperAngle), -maxCorrection, maxCorrection);
            angularError = std::fabs(c);
        } else if (limitState == ktLimitState::atLower) {
            // A violation is negative here. With a slop of 0.03, an angle 0.10 below the limit is
            // corrected by 0.07 only, which leaves the contact with the limit in place. Inside the
            // limit c becomes 0 and angularError is not positive, so it counts as satisfied.
            c = angle - lowerAngle;
            angularError = -c;
            c = ktMax(ktMin(c + slop, 0.0f), -maxCorrection);
        } else {
            c = angle - upperAngle;
            angularError = c;
            c = ktMax(ktMin(c - slop, maxCorrection), 0.0f);
        }
        // With both inverse inertias 1 and motorMass 0.5, a c of -0.07 turns the bodies by 0.035
        // each in opposite directions, raising the joint angle by 0.07.
        float angularImpulse = -motorMass * c;
        body1->sweep.angle -= i1 * angularImpulse;
        body2->sweep.angle += i2 * angularImpulse;
        // The transforms must follow the new angles before the arms are taken from them below.
        body1->updateTransform();
        body2->updateTransform();
    }

    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    // References, so the moves below go straight into the bodies' sweeps.
    ktVec2& c1 = body1->sweep.center;
    ktVec2& c2 = body2->sweep.center;
    ktVec2 c = c2 + r2 - c1 - r1;
    // Measured before the point correction, so a pass that has to repair a large gap returns false
    // and a later pass confirms the result.
    float pointError = length(c);

    // The point rows are linearised about the current pose; a large separation is first halved
    // by moving the centres alone, so that they start from a smaller error.
    const float k = m1 + m2;
    // The threshold is a gap of 0.05, squared. With c = (0.2, 0) and both inverse masses 1, each
    // centre moves 0.05 and c shrinks to 0.1. The test on k avoids dividing by zero when neither
    // body can be shifted.
    if (lengthSquared(c) > 0.0025f && k > 0.0f) {
        ktVec2 imp(-c.x / k, -c.y / k);
        c1 -= 0.5f * m1 * imp;
        c2 += 0.5f * m2 * imp;
        c = c2 + r2 - c1 - r1;
    }

    // Built anew from the current arms, since the matrix from prepareConstraints belongs to the
    // pose at that time.
    ktMat2x2 kPoint;
    kPoint.col1.x = m1 + m2 + i1 * (r1.y * r1.y) + i2 * (r2.y * r2.y);
    kPoint.col2.x = -i1 * r1.x * r1.y - i2 * r2.x * r2.y;
    kPoint.col1.y = kPoint.col2.x;
    kPoint.col2.y = m1 + m2 + i1 * (r1.x * r1.x) + i2 * (r2.x * r2.x);
    ktVec2 imp = solveConstraint(kPoint, -c, pinRows(body1, body2, r1, r2));
    // One factor scales the whole impulse, so the shares of both bodies stay equal and opposite.
    imp *= passScale(passMove(m1, imp, i1, appliedCross(r1, imp), r1),
                     passMove(m2, imp, i2, appliedCross(r2, imp), r2));

    c1 -= m1 * imp;
    body1->sweep.angle -= i1 * cross(r1, imp);
    c2 += m2 * imp;
    body2->sweep.angle += i2 * cross(r2, imp);
    body1->updateTransform();
    body2->updateTransform();

    return pointError <= linearSlop && angularError <= slop;
}
