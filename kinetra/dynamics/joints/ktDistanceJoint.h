#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktDistanceJointDef : public ktJointDef {
public:
    // A rod between the world points anchor1 on body1 and anchor2 on body2 at their current
    // distance; sets type, both bodies, both local anchors and the length. The spring terms stay
    // unset (a rigid rod) until the caller sets them.
    void initialize(ktBody* body1, ktBody* body2, const ktVec2& anchor1, const ktVec2& anchor2);

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    float length = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative or unset makes a rigid rod.
    float frequencyHz = std::numeric_limits<float>::quiet_NaN();
    // Read only with a positive frequency.
    float dampingRatio = std::numeric_limits<float>::quiet_NaN();
};

// Holds two anchors at a fixed distance: a massless rod, or with a positive frequency a spring
// that corrects the distance through the velocity passes only.
class ktDistanceJoint : public ktJoint {
public:
    explicit ktDistanceJoint(const ktDistanceJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    float getConstraintTorque(float invDt) const override;
    void prepareConstraints(ktTimeStep step) override;
    void solveVelocityPass(ktTimeStep step) override;
    bool solvePositionPass(float baumgarte) override;

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    ktVec2 u;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
    float gamma = 0.0f;
    float bias = 0.0f;
    float impulse = 0.0f;
    float mass = 0.0f;
    float length = 0.0f;

private:
    bool isSpring() const { return frequencyHz > 0.0f; }
    // Applies lambda along u at the anchors; a positive lambda pushes them apart.
    void applyImpulse(float lambda, const ktVec2& r1, const ktVec2& r2);
};
