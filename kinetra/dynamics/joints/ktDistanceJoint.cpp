/*
 * Keeps two anchors at a set distance with impulses along u, the unit vector from anchor 1 to
 * anchor 2. prepareConstraints must run first in a step: it sets u, the effective mass and the
 * spring terms, and reapplies the carried impulse. The velocity passes then add to that impulse.
 * For a rigid rod the position passes also move the bodies to remove the remaining error.
 */
#include "kinetra/dynamics/joints/ktDistanceJoint.h"

#include <cmath>
#include <numbers>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/ktBody.h"

using namespace kinetra::detail;

void ktDistanceJointDef::initialize(ktBody* b1, ktBody* b2, const ktVec2& anchor1, const ktVec2& anchor2) {
    join(ktJointType::distance, b1, b2);
    localAnchor1 = b1->localPoint(anchor1);
    localAnchor2 = b2->localPoint(anchor2);
    // The member length hides the vector function, hence the global qualifier.
    length = ::length(anchor2 - anchor1);
}

// impulse, gamma and bias start at 0 from their initialisers.
ktDistanceJoint::ktDistanceJoint(const ktDistanceJointDef& def)
    : ktJoint(def),
      localAnchor1(def.localAnchor1),
      localAnchor2(def.localAnchor2),
      frequencyHz(def.frequencyHz),
      dampingRatio(def.dampingRatio),
      length(def.length) {}

ktVec2 ktDistanceJoint::getWorldAnchor1() const { return body1->worldPoint(localAnchor1); }

ktVec2 ktDistanceJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor2); }

ktVec2 ktDistanceJoint::getConstraintForce(float invDt) const { return (invDt * impulse) * u; }

// The impulse acts at the anchors along u, so the joint adds no torque of its own.
float ktDistanceJoint::getConstraintTorque(float) const { return 0.0f; }

void ktDistanceJoint::applyImpulse(float lambda, const ktVec2& r1, const ktVec2& r2) {
    ktVec2 p = lambda * u;
    // Both bodies get the same impulse with opposite signs, which keeps their total momentum.
    body1->linearVelocity -= body1->inverseMass * p;
    body1->angularVelocity -= body1->inverseInertia * cross(r1, p);
    body2->linearVelocity += body2->inverseMass * p;
    body2->angularVelocity += body2->inverseInertia * cross(r2, p);
}

void ktDistanceJoint::prepareConstraints(ktTimeStep step) {
    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    u = body2->sweep.center + r2 - body1->sweep.center - r1;
    float current = ::length(u);
    if (current > linearSlop) {
        u = u * (1.0f / current);
    } else {
        // Anchors this close give no reliable direction; with u at zero the velocity impulses push
        // nothing.
        u = ktVec2();
    }

    float cr1 = cross(r1, u);
    float cr2 = cross(r2, u);
    // Sums how easily each body yields along u, by sliding and by turning. Two bodies of inverse
    // mass 1 with u through both centres give 2, so mass becomes 0.5.
    float invMass = body1->inverseMass + body1->inverseInertia * (cr1 * cr1) + body2->inverseMass +
                    body2->inverseInertia * (cr2 * cr2);
    // Nothing can move along u: the joint then applies nothing rather than an infinite mass.
    bool movable = invMass > 0.0f;
    mass = movable ? 1.0f / invMass : 0.0f;

    if (isSpring() && movable) {
        float c = current - length;
        float omega = 2.0f * std::numbers::pi_v<float> * frequencyHz;
        float d = 2.0f * mass * dampingRatio * omega;
        float k = mass * (omega * omega);
        // Softens the constraint into a damped spring. With dt = 0.1, d = 4 and k = 10, gamma is 1
        // / (0.1 * 5) = 2; an error c of 0.5 gives bias 0.5 * 0.1 * 10 * 2 = 1, and an invMass of
        // 2 makes mass 1 / 4.
        gamma = 1.0f / (step.dt * (d + step.dt * k));
        bias = c * step.dt * k * gamma;
        mass = 1.0f / (invMass + gamma);
    }

    if (carriesImpulse(step)) {
        impulse = impulse * step.dtRatio;
        applyImpulse(impulse, r1, r2);
    } else {
        // The velocity passes add to this sum, so it must not start from an old value.
        impulse = 0.0f;
    }
}

void ktDistanceJoint::solveVelocityPass(ktTimeStep) {
    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    float cdot = dot(u, body2->linearVelocity + cross(body2->angularVelocity, r2) - body1->linearVelocity -
                            cross(body1->angularVelocity, r1));
    // For a rigid rod gamma and bias are 0 and this cancels the separation speed. For a spring,
    // gamma * impulse yields in proportion to the impulse already applied.
    float imp = -mass * (cdot + bias + gamma * impulse);
    impulse += imp;
    applyImpulse(imp, r1, r2);
}

bool ktDistanceJoint::solvePositionPass(float) {
    if (isSpring()) {
        // A spring may stay stretched; correcting its positions would make it rigid.
        return true;
    }
    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);
    ktVec2 d = body2->sweep.center + r2 - body1->sweep.center - r1;
    float current = d.normalize();
    // Limits the correction of a single pass, so a large error is worked off over several.
    float c = ktClamp(current - length, -maxLinearCorrection, maxLinearCorrection);
    float imp = -mass * c;
    u = d;
    ktVec2 p = imp * u;
    body1->sweep.center -= body1->inverseMass * p;
    body1->sweep.angle -= body1->inverseInertia * cross(r1, p);
    body2->sweep.center += body2->inverseMass * p;
    body2->sweep.angle += body2->inverseInertia * cross(r2, p);
    body1->updateTransform();
    body2->updateTransform();
    // Tests the error found before this correction, so the pass that closes a large gap still
    // returns false.
    return std::fabs(c) < linearSlop;
}
