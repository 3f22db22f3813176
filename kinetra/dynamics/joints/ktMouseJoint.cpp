/*
 * Pulls one point of body2 towards a world target with a damped spring, solved as a soft velocity
 * constraint. prepareConstraints turns frequency and damping into gamma, beta and the 2x2 mass,
 * stores the gap C and applies the carried impulse; solveVelocityPass then refines that impulse
 * under the force cap, so it relies on a prepared step. Positions are not corrected directly: the
 * gap closes through the velocities.
 */
#include "kinetra/dynamics/joints/ktMouseJoint.h"

#include <numbers>

#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/ktBody.h"

using namespace kinetra::detail;

namespace {

// A fixed damping of the dragged body's spin, every step.
constexpr float spinDamping = 0.98f;

ktVec2 toBodyFrame(const ktBody* body, const ktVec2& worldPoint) {
    return mulT(body->transform.rotation, worldPoint - body->transform.position);
}

}  // namespace

// Only the world point is stored here; the constructor turns it into localAnchor with body2's
// transform at that moment, so a move of body2 in between changes the point that is grabbed.
void ktMouseJointDef::initialize(ktBody* b1, ktBody* b2, const ktVec2& grabbed) {
    join(ktJointType::mouse, b1, b2);
    target = grabbed;
}

// impulse, beta and gamma start at 0 from their initialisers.
ktMouseJoint::ktMouseJoint(const ktMouseJointDef& def)
    : ktJoint(def),
      ignoreRotation(def.ignoreRotation),
      localAnchor(toBodyFrame(body2, def.target)),
      target(def.target),
      maxForce(def.maxForce),
      frequencyHz(def.frequencyHz),
      dampingRatio(def.dampingRatio) {}

ktVec2 ktMouseJoint::grabArm() const {
    return anchorArm(body2, localAnchor);
}

ktVec2 ktMouseJoint::getWorldAnchor1() const { return target; }

ktVec2 ktMouseJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor); }

ktVec2 ktMouseJoint::getConstraintForce(float invDt) const { return invDt * impulse; }

float ktMouseJoint::getConstraintTorque(float invDt) const { return invDt * 0.0f; }

void ktMouseJoint::setTarget(const ktVec2& newTarget) {
    if (body2->isSleeping()) {
        body2->wake();
    }
    target = newTarget;
}

void ktMouseJoint::setAnchor(const ktVec2& worldPoint) { localAnchor = toBodyFrame(body2, worldPoint); }

void ktMouseJoint::prepareConstraints(ktTimeStep step) {
    ktBody* b = body2;
    float omega = 2.0f * std::numbers::pi_v<float> * frequencyHz;
    float d = 2.0f * b->mass * dampingRatio * omega;
    float k = b->mass * (omega * omega);
    float m = b->inverseMass;
    float i = b->inverseInertia;
    ktVec2 r = grabArm();

    // Without stiffness (no positive frequency, or a massless body) the spring is infinitely soft:
    // it applies nothing, where the formulas would divide by zero and spread NaN into the bodies.
    if (frequencyHz > 0.0f && b->mass > 0.0f) {
        // With k = 100, d = 10 and dt = 0.1, gamma is 1 / (0.1 * 20) = 0.5 and beta is 0.1 * 100 *
        // 0.5 = 5. Gamma on K's diagonal is what lets the joint yield.
        gamma = 1.0f / (step.dt * (d + step.dt * k));
        beta = step.dt * k * gamma;
        ktMat2x2 K({m + i * (r.y * r.y) + gamma, -i * r.x * r.y}, {-i * r.x * r.y, m + i * (r.x * r.x) + gamma});
        mass = inverse(K);
    } else {
        gamma = 0.0f;
        beta = 0.0f;
        mass = ktMat2x2();
        // Cleared as well, or the warm start below would apply the old pull.
        impulse = ktVec2();
    }
    C = b->sweep.center + r - target;

    b->angularVelocity = spinDamping * b->angularVelocity;

    // Warm started whatever the step says.
    impulse = step.dtRatio * impulse;
    b->linearVelocity += m * impulse;
    if (!ignoreRotation) {
        b->angularVelocity += i * cross(r, impulse);
    }
}

void ktMouseJoint::solveVelocityPass(ktTimeStep step) {
    ktBody* b = body2;
    ktVec2 r = grabArm();
    ktVec2 cdot = b->linearVelocity + cross(b->angularVelocity, r);
    // gamma * impulse feeds back the pull gathered so far, while C keeps its prepared value
    // through all passes.
    ktVec2 imp = mul(mass, -(cdot + beta * C + gamma * impulse));

    ktVec2 old = impulse;
    impulse += imp;
    // The cap holds for the step's total: (3, 4) under a maximum of 2.5 becomes (1.5, 2). Only the
    // change from old is applied, as the rest is already in the velocities.
    float maxImpulse = step.dt * maxForce;
    if (lengthSquared(impulse) > maxImpulse * maxImpulse) {
        impulse = impulse * (maxImpulse / length(impulse));
    }
    imp = impulse - old;

    b->linearVelocity += b->inverseMass * imp;
    if (!ignoreRotation) {
        b->angularVelocity += b->inverseInertia * cross(r, imp);
    }
}

bool ktMouseJoint::solvePositionPass(float) { return true; }
