#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktPrismaticJointDef : public ktJointDef {
public:
    // A slide of body2 along the world direction axis through the world point anchor, holding the
    // bodies' current relative angle; sets type, both bodies, both local anchors, the local axis
    // (of unit length) and the reference angle.
    void initialize(ktBody* body1, ktBody* body2, const ktVec2& anchor, const ktVec2& axis);

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    // Expected to be of unit length.
    ktVec2 localAxis1;
    // body2 angle minus body1 angle to be held.
    float referenceAngle = std::numeric_limits<float>::quiet_NaN();
    bool enableLimit = false;
    float lowerTranslation = std::numeric_limits<float>::quiet_NaN();
    float upperTranslation = std::numeric_limits<float>::quiet_NaN();
    bool enableMotor = false;
    float maxMotorForce = std::numeric_limits<float>::quiet_NaN();
    float motorSpeed = std::numeric_limits<float>::quiet_NaN();
};

// Lets body2 slide along an axis fixed in body1 without turning relative to it, optionally
// between translation limits and driven by a motor of capped force.
class ktPrismaticJoint : public ktJoint {
public:
    explicit ktPrismaticJoint(const ktPrismaticJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    float getConstraintTorque(float invDt) const override;
    void prepareConstraints(ktTimeStep step) override;
    void solveVelocityPass(ktTimeStep step) override;
    bool solvePositionPass(float baumgarte) override;

    virtual float getJointTranslation() const;
    virtual float getJointSpeed() const;
    bool isLimitEnabled() const { return limitEnabled; }
    virtual void enableLimit(bool flag);
    float getLowerLimit() const { return lowerTranslation; }
    float getUpperLimit() const { return upperTranslation; }
    virtual void setLimits(float lower, float upper);
    bool isMotorEnabled() const { return motorEnabled; }
    virtual void enableMotor(bool flag);
    virtual void setMotorSpeed(float speed);
    float getMotorSpeed() const { return motorSpeed; }
    virtual void setMaxMotorForce(float force);
    // The accumulated motor impulse, not divided by the step.
    float getMotorForce() const { return motorImpulse; }
    ktVec2 getLocalXAxis1() const { return localXAxis1; }
    ktVec2 getLocalYAxis1() const { return localYAxis1; }
    ktVec2 getLocalAnchor1() const { return localAnchor1; }
    ktVec2 getLocalAnchor2() const { return localAnchor2; }

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    ktVec2 localXAxis1;
    ktVec2 localYAxis1;
    float referenceAngle = 0.0f;
    // localXAxis1 and localYAxis1 in world orientation.
    ktVec2 axis;
    ktVec2 perp;
    // Lever arms of the perpendicular row.
    float s1 = 0.0f;
    float s2 = 0.0f;
    // Lever arms of the axial row (motor and limit).
    float a1 = 0.0f;
    float a2 = 0.0f;
    // Rows and columns: perpendicular, angular, axial.
    ktMat3x3 K;
    // x perpendicular, y angular, z limit.
    ktVec3 impulse;
    float motorMass = 0.0f;
    float motorImpulse = 0.0f;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    // A force: the motor impulse of a step is bounded by dt times it.
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
    bool limitEnabled = false;
    bool motorEnabled = false;
    ktLimitState limitState = ktLimitState::inactive;

private:
    // Fills K from the current arms and the cached inverse masses.
    void buildK();
    // Applies imp (perpendicular, angular, axial) to v1, w1, v2, w2: velocities, or with a
    // position impulse the centres and angles.
    void applyImpulse(const ktVec3& imp, ktVec2& v1, float& w1, ktVec2& v2, float& w2) const;
};
