#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktRevoluteJointDef : public ktJointDef {
public:
    // A pin of body2 to body1 at the world point anchor, with the bodies' current relative angle
    // as the joint angle 0; sets type, both bodies, both local anchors and the reference angle.
    void initialize(ktBody* body1, ktBody* body2, const ktVec2& anchor);

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    // body2 angle minus body1 angle at which the joint angle reads 0.
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = std::numeric_limits<float>::quiet_NaN();
    float upperAngle = std::numeric_limits<float>::quiet_NaN();
    bool enableMotor = false;
    float motorSpeed = std::numeric_limits<float>::quiet_NaN();
    float maxMotorTorque = std::numeric_limits<float>::quiet_NaN();
};

// Pins a point of body2 to a point of body1, leaving only relative turning about it, optionally
// between angle limits and driven by a motor of capped torque.
class ktRevoluteJoint : public ktJoint {
public:
    explicit ktRevoluteJoint(const ktRevoluteJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    // The limit's part only; the motor's is getMotorTorque.
    float getConstraintTorque(float invDt) const override;
    void prepareConstraints(ktTimeStep step) override;
    void solveVelocityPass(ktTimeStep step) override;
    bool solvePositionPass(float baumgarte) override;

    virtual float getJointAngle() const;
    virtual float getJointSpeed() const;
    bool isLimitEnabled() const { return limitEnabled; }
    virtual void enableLimit(bool flag);
    float getLowerLimit() const { return lowerAngle; }
    float getUpperLimit() const { return upperAngle; }
    virtual void setLimits(float lower, float upper);
    bool isMotorEnabled() const { return motorEnabled; }
    virtual void enableMotor(bool flag);
    virtual void setMotorSpeed(float speed);
    float getMotorSpeed() const { return motorSpeed; }
    virtual void setMaxMotorTorque(float torque);
    // The accumulated motor impulse, not divided by the step.
    float getMotorTorque() const { return motorImpulse; }
    ktVec2 getLocalAnchor1() const { return localAnchor1; }
    ktVec2 getLocalAnchor2() const { return localAnchor2; }

    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    // x, y the point rows, z the limit row.
    ktVec3 impulse;
    float motorImpulse = 0.0f;
    // Constraint matrix of the point and angle rows, rebuilt every step.
    ktMat3x3 mass;
    float motorMass = 0.0f;
    bool motorEnabled = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    bool limitEnabled = false;
    float referenceAngle = 0.0f;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    ktLimitState limitState = ktLimitState::inactive;
};
