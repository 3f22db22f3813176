#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktLineJointDef : public ktJointDef {
public:
    // Body2's anchor kept on the line through the world point anchor along the world direction
    // axis; sets type, both bodies, both local anchors and the local axis (of unit length).
    void initialize(ktBody* body1, ktBody* body2, const ktVec2& anchor, const ktVec2& axis);

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    // The line's direction; expected to be of unit length.
    ktVec2 localAxis1;
    bool enableLimit = false;
    float lowerTranslation = std::numeric_limits<float>::quiet_NaN();
    float upperTranslation = std::numeric_limits<float>::quiet_NaN();
    bool enableMotor = false;
    float maxMotorForce = std::numeric_limits<float>::quiet_NaN();
    float motorSpeed = std::numeric_limits<float>::quiet_NaN();
};

// Keeps body2's anchor on a line through body1's anchor along an axis fixed in body1, leaving
// relative turning free; optionally between translation limits and driven by a motor of capped
// force.
class ktLineJoint : public ktJoint {
public:
    explicit ktLineJoint(const ktLineJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    // Always 0: relative turning is free.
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
    float getMotorSpeed() const { return motorSpeed; }
    virtual void setMotorSpeed(float speed);
    virtual void setMaxMotorForce(float force);
    // The accumulated motor impulse, not divided by the step.
    float getMotorForce() const { return motorImpulse; }

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    ktVec2 localXAxis1;
    ktVec2 localYAxis1;
    // localXAxis1 and localYAxis1 in world orientation.
    ktVec2 axis;
    ktVec2 perp;
    // Lever arms of the perpendicular row.
    float s1 = 0.0f;
    float s2 = 0.0f;
    // Lever arms of the axial row (motor and limit).
    float a1 = 0.0f;
    float a2 = 0.0f;
    // Rows and columns: perpendicular, axial.
    ktMat2x2 K;
    // x perpendicular, y limit.
    ktVec2 impulse;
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
    // The perpendicular row solved alone for b; 0 when nothing can move across the line.
    float perpendicularImpulse(float b) const { return K.col1.x != 0.0f ? b / K.col1.x : 0.0f; }
    // Applies imp (perpendicular, axial) to v1, w1, v2, w2: velocities, or with a position
    // impulse the centres and angles.
    void applyImpulse(const ktVec2& imp, ktVec2& v1, float& w1, ktVec2& v2, float& w2) const;
};
