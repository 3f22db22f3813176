#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktPulleyJointDef : public ktJointDef {
public:
    // A rope from the world point anchor1 on body1 over groundAnchor1 and groundAnchor2 to the
    // world point anchor2 on body2, at its current lengths; sets type, both bodies, the ground and
    // local anchors, both lengths and the ratio (positive). The maximum lengths are set to
    // infinity: each side is then bounded only by the rope itself.
    void initialize(ktBody* body1, ktBody* body2, const ktVec2& groundAnchor1, const ktVec2& groundAnchor2,
                    const ktVec2& anchor1, const ktVec2& anchor2, float ratio);

    // Ground points in world coordinates.
    ktVec2 groundAnchor1;
    ktVec2 groundAnchor2;
    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    float length1 = std::numeric_limits<float>::quiet_NaN();
    float maxLength1 = std::numeric_limits<float>::quiet_NaN();
    float length2 = std::numeric_limits<float>::quiet_NaN();
    float maxLength2 = std::numeric_limits<float>::quiet_NaN();
    // Weight of the second side in the rope length.
    float ratio = std::numeric_limits<float>::quiet_NaN();
};

// Hangs two bodies from two ground points by one rope: length1 + ratio * length2 may not exceed a
// constant, and each side has its own maximum. The rope only pulls.
class ktPulleyJoint : public ktJoint {
public:
    explicit ktPulleyJoint(const ktPulleyJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    float getConstraintTorque(float invDt) const override;
    void prepareConstraints(ktTimeStep step) override;
    void solveVelocityPass(ktTimeStep step) override;
    bool solvePositionPass(float baumgarte) override;

    virtual ktVec2 getGroundAnchor1() const;
    virtual ktVec2 getGroundAnchor2() const;
    virtual float getLength1() const;
    virtual float getLength2() const;
    virtual float getRatio() const { return ratio; }
    virtual ktVec2 getLocalAnchor1() const { return localAnchor1; }
    virtual ktVec2 getLocalAnchor2() const { return localAnchor2; }

    ktBody* ground = nullptr;
    // Relative to the ground body's position, so that they follow it.
    ktVec2 groundAnchor1;
    ktVec2 groundAnchor2;
    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    ktVec2 u1;
    ktVec2 u2;
    float constant = 0.0f;
    float ratio = 0.0f;
    float maxLength1 = 0.0f;
    float maxLength2 = 0.0f;
    float pulleyMass = 0.0f;
    float limitMass1 = 0.0f;
    float limitMass2 = 0.0f;
    float pulleyImpulse = 0.0f;
    float limitImpulse1 = 0.0f;
    float limitImpulse2 = 0.0f;
    ktLimitState state = ktLimitState::inactive;
    ktLimitState limitState1 = ktLimitState::inactive;
    ktLimitState limitState2 = ktLimitState::inactive;
};
