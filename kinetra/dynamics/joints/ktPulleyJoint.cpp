/*
 * Holds two bodies on one rope with up to three one-sided constraints: the weighted total length
 * and a maximum for each side. prepareConstraints measures the rope, decides which of them are
 * taut and applies carried impulses; the velocity and position passes work on just those, without
 * deciding again during the step. The solves run one after another and write straight to the
 * bodies, so each sees the effect of the one before.
 */
#include "kinetra/dynamics/joints/ktPulleyJoint.h"

#include <limits>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

using namespace kinetra::detail;

namespace {

// The shortest length each side of the rope keeps.
constexpr float minPulleyLength = 2.0f;

// One side of the rope, from ground point s to the body's anchor: fills the anchor arm r and the
// unit direction u (zero while the anchor sits on the ground point) and returns the side's length.
float ropeSide(const ktBody* body, const ktVec2& localAnchor, const ktVec2& s, ktVec2& r, ktVec2& u) {
    r = anchorArm(body, localAnchor);
    u = body->sweep.center + r - s;
    float len = length(u);
    // (3, 4) has length 5 and gives (0.6, 0.8). A zero direction avoids dividing by a tiny length
    // and makes every pull along this side vanish.
    u = len > linearSlop ? ktVec2(u.x / len, u.y / len) : ktVec2();
    return len;
}

// The rope only pulls: the accumulated impulse never turns negative. Returns the part to apply now.
float accumulatePull(float& accumulated, float imp) {
    // With 2 accumulated and imp = -5 the total stops at 0 and -2 is returned: earlier pull can be
    // taken back, but never turned into a push.
    float old = accumulated;
    accumulated = ktMax(0.0f, old + imp);
    return accumulated - old;
}

// A side too long by -C is pulled back, leaving the slop and moving at most the correction limit.
float limitedCorrection(float c) { return ktClamp(c + linearSlop, -maxLinearCorrection, 0.0f); }

void applyImpulse(ktBody* body, const ktVec2& r, const ktVec2& p) {
    body->linearVelocity += body->inverseMass * p;
    body->angularVelocity += body->inverseInertia * cross(r, p);
}

// The positional twin of applyImpulse. It moves only the sweep, so the caller has to update the
// transform afterwards.
void applyShift(ktBody* body, const ktVec2& r, const ktVec2& p) {
    body->sweep.center += body->inverseMass * p;
    body->sweep.angle += body->inverseInertia * cross(r, p);
}

}  // namespace

void ktPulleyJointDef::initialize(ktBody* b1, ktBody* b2, const ktVec2& ground1, const ktVec2& ground2,
                                  const ktVec2& anchor1, const ktVec2& anchor2, float r) {
    join(ktJointType::pulley, b1, b2);
    groundAnchor1 = ground1;
    groundAnchor2 = ground2;
    localAnchor1 = b1->localPoint(anchor1);
    localAnchor2 = b2->localPoint(anchor2);
    length1 = length(anchor1 - ground1);
    length2 = length(anchor2 - ground2);
    // Infinity lets the constructor's ktMin pick the bound that the rope itself sets.
    maxLength1 = std::numeric_limits<float>::infinity();
    maxLength2 = std::numeric_limits<float>::infinity();
    ratio = r;
}

ktPulleyJoint::ktPulleyJoint(const ktPulleyJointDef& def)
    : ktJoint(def),
      ground(body1->world->groundBody),
      groundAnchor1(def.groundAnchor1 - ground->transform.position),
      groundAnchor2(def.groundAnchor2 - ground->transform.position),
      localAnchor1(def.localAnchor1),
      localAnchor2(def.localAnchor2),
      constant(def.length1 + def.ratio * def.length2),
      ratio(def.ratio) {
    // Each side may grow until the other is down to its shortest length. With constant 11 and
    // ratio 2, side 1 gets at most 11 - 2 * 2 = 7 and side 2 at most (11 - 2) / 2 = 4.5.
    maxLength1 = ktMin(def.maxLength1, constant - minPulleyLength * ratio);
    // With no weight on the second side the rope does not bound it; only its own maximum does.
    float ropeBound2 = ratio != 0.0f ? (constant - minPulleyLength) / ratio : std::numeric_limits<float>::infinity();
    maxLength2 = ktMin(def.maxLength2, ropeBound2);
}

ktVec2 ktPulleyJoint::getWorldAnchor1() const { return body1->worldPoint(localAnchor1); }

ktVec2 ktPulleyJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor2); }

ktVec2 ktPulleyJoint::getConstraintForce(float invDt) const { return (invDt * pulleyImpulse) * u2; }

float ktPulleyJoint::getConstraintTorque(float) const { return 0.0f; }

// Undoes the constructor's subtraction. Only the ground body's position enters, so turning it does
// not move the point.
ktVec2 ktPulleyJoint::getGroundAnchor1() const { return ground->transform.position + groundAnchor1; }

ktVec2 ktPulleyJoint::getGroundAnchor2() const { return ground->transform.position + groundAnchor2; }

float ktPulleyJoint::getLength1() const { return length(body1->worldPoint(localAnchor1) - getGroundAnchor1()); }

float ktPulleyJoint::getLength2() const { return length(body2->worldPoint(localAnchor2) - getGroundAnchor2()); }

void ktPulleyJoint::prepareConstraints(ktTimeStep step) {
    ktVec2 r1;
    ktVec2 r2;
    float len1 = ropeSide(body1, localAnchor1, getGroundAnchor1(), r1, u1);
    float len2 = ropeSide(body2, localAnchor2, getGroundAnchor2(), r2, u2);

    // The rope's slack: with constant 11, ratio 2 and lengths 6 and 3 it is -1, one unit too long.
    // Exactly 0 already counts as taut. A slack rope drops its impulse, so no old pull is carried
    // into the step.
    float c = constant - len1 - ratio * len2;
    if (c > 0.0f) {
        state = ktLimitState::inactive;
        pulleyImpulse = 0.0f;
    } else {
        state = ktLimitState::atUpper;
    }
    // The same test for side 1 alone; reaching the maximum exactly makes the limit active.
    if (maxLength1 > len1) {
        limitState1 = ktLimitState::inactive;
        limitImpulse1 = 0.0f;
    } else {
        limitState1 = ktLimitState::atUpper;
    }
    if (maxLength2 > len2) {
        limitState2 = ktLimitState::inactive;
        limitImpulse2 = 0.0f;
    } else {
        limitState2 = ktLimitState::atUpper;
    }

    // Lever arm of the pull about the centre of mass; 0 when the rope's line runs through the
    // centre.
    float cr1 = cross(r1, u1);
    float cr2 = cross(r2, u2);
    limitMass1 = body1->inverseMass + body1->inverseInertia * (cr1 * cr1);
    limitMass2 = body2->inverseMass + body2->inverseInertia * (cr2 * cr2);
    // Has to be summed before the next lines convert both limit masses. The ratio is squared
    // because it scales the pull on body2 and also the weight of that side's length: inverse
    // masses 1 and 0.5 with ratio 2 give 1 + 4 * 0.5 = 3, leaving rotation aside.
    pulleyMass = limitMass1 + ratio * ratio * limitMass2;
    limitMass1 = effectiveMass(limitMass1);
    limitMass2 = effectiveMass(limitMass2);
    pulleyMass = effectiveMass(pulleyMass);

    if (carriesImpulse(step)) {
        pulleyImpulse *= step.dtRatio;
        limitImpulse1 *= step.dtRatio;
        limitImpulse2 *= step.dtRatio;
        // u1 and u2 point from the ground points to the bodies, so the minus sign pulls towards
        // the ground points. Side 2 feels the rope's impulse times the ratio, but its own limit
        // impulse unscaled.
        ktVec2 p1 = -(pulleyImpulse + limitImpulse1) * u1;
        ktVec2 p2 = (-ratio * pulleyImpulse - limitImpulse2) * u2;
        applyImpulse(body1, r1, p1);
        applyImpulse(body2, r2, p2);
    } else {
        pulleyImpulse = 0.0f;
        limitImpulse1 = 0.0f;
        limitImpulse2 = 0.0f;
    }
}

void ktPulleyJoint::solveVelocityPass(ktTimeStep) {
    // The directions u1 and u2 are still those of prepareConstraints; only the arms are taken
    // anew.
    ktVec2 r1 = anchorArm(body1, localAnchor1);
    ktVec2 r2 = anchorArm(body2, localAnchor2);

    if (state == ktLimitState::atUpper) {
        ktVec2 vp1 = body1->linearVelocity + cross(body1->angularVelocity, r1);
        ktVec2 vp2 = body2->linearVelocity + cross(body2->angularVelocity, r2);
        // The rate at which slack grows, negative while the rope lengthens. Anchors moving away at
        // 1 and 0.5 with ratio 2 give -2, and so a positive pull.
        float cdot = -dot(u1, vp1) - ratio * dot(u2, vp2);
        float imp = accumulatePull(pulleyImpulse, -pulleyMass * cdot);
        applyImpulse(body1, r1, -imp * u1);
        applyImpulse(body2, r2, -ratio * imp * u2);
    }
    if (limitState1 == ktLimitState::atUpper) {
        // The other side plays no part here: this limit acts on body1 alone, after the rope has
        // changed its velocity.
        float cdot = -dot(u1, body1->linearVelocity + cross(body1->angularVelocity, r1));
        float imp = accumulatePull(limitImpulse1, -limitMass1 * cdot);
        applyImpulse(body1, r1, -imp * u1);
    }
    if (limitState2 == ktLimitState::atUpper) {
        float cdot = -dot(u2, body2->linearVelocity + cross(body2->angularVelocity, r2));
        float imp = accumulatePull(limitImpulse2, -limitMass2 * cdot);
        applyImpulse(body2, r2, -imp * u2);
    }
}

bool ktPulleyJoint::solvePositionPass(float) {
    ktVec2 s1 = getGroundAnchor1();
    ktVec2 s2 = getGroundAnchor2();
    // Stays 0 when nothing was taut at preparation, and the bodies are then left where they are.
    float linearError = 0.0f;

    if (state == ktLimitState::atUpper) {
        ktVec2 r1;
        ktVec2 r2;
        // Lengths, arms and directions are measured again in each block, since earlier passes and
        // blocks have moved the bodies. The masses remain the prepared ones.
        float len1 = ropeSide(body1, localAnchor1, s1, r1, u1);
        float len2 = ropeSide(body2, localAnchor2, s2, r2, u2);
        float c = constant - len1 - ratio * len2;
        // The excess is measured before the correction, so the result describes the rope as this
        // block found it.
        linearError = ktMax(0.0f, -c);
        // limitedCorrection is 0 or negative, so imp never pushes. An excess within the slop moves
        // nothing, and a large one is worked off over several passes.
        float imp = -pulleyMass * limitedCorrection(c);
        applyShift(body1, r1, -imp * u1);
        applyShift(body2, r2, -ratio * imp * u2);
        body1->updateTransform();
        body2->updateTransform();
    }
    if (limitState1 == ktLimitState::atUpper) {
        ktVec2 r1;
        float len1 = ropeSide(body1, localAnchor1, s1, r1, u1);
        float c = maxLength1 - len1;
        // The largest excess of the three constraints decides the result.
        linearError = ktMax(linearError, -c);
        float imp = -limitMass1 * limitedCorrection(c);
        applyShift(body1, r1, -imp * u1);
        body1->updateTransform();
    }
    // Comes last, so it measures side 2 after the rope block may have moved body2.
    if (limitState2 == ktLimitState::atUpper) {
        ktVec2 r2;
        float len2 = ropeSide(body2, localAnchor2, s2, r2, u2);
        float c = maxLength2 - len2;
        linearError = ktMax(linearError, -c);
        float imp = -limitMass2 * limitedCorrection(c);
        applyShift(body2, r2, -imp * u2);
        body2->updateTransform();
    }
    return linearError < linearSlop;
}
