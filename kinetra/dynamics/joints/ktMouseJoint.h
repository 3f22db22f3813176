#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktMouseJointDef : public ktJointDef {
public:
    // Grabs the point of body2 under the world point target, body1 (usually the ground) being the
    // partner; sets type, both bodies and the target. The force cap and the spring stay for the
    // caller to set.
    void initialize(ktBody* body1, ktBody* body2, const ktVec2& target);

    // Initial target in world coordinates; the point of body2 under it is the one grabbed.
    ktVec2 target;
    float maxForce = std::numeric_limits<float>::quiet_NaN();
    float frequencyHz = std::numeric_limits<float>::quiet_NaN();
    float dampingRatio = std::numeric_limits<float>::quiet_NaN();
    // Touch only body2's linear velocity.
    bool ignoreRotation = false;
};

// Drags a point of body2 towards a world target with a soft spring whose force is capped, as a
// pointer picks a body up. Body1 is only the required partner and is never moved.
class ktMouseJoint : public ktJoint {
public:
    explicit ktMouseJoint(const ktMouseJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    float getConstraintTorque(float invDt) const override;
    void prepareConstraints(ktTimeStep step) override;
    void solveVelocityPass(ktTimeStep step) override;
    bool solvePositionPass(float baumgarte) override;

    // Wakes a sleeping body2 first.
    virtual void setTarget(const ktVec2& newTarget);
    // Does not wake the body.
    virtual void setAnchor(const ktVec2& worldPoint);

    bool ignoreRotation = false;
    ktVec2 localAnchor;
    ktVec2 target;
    ktVec2 impulse;
    ktMat2x2 mass;
    ktVec2 C;
    float maxForce = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
    float beta = 0.0f;
    float gamma = 0.0f;

private:
    // The grabbed point relative to body2's centre of mass, in world orientation.
    ktVec2 grabArm() const;
};
