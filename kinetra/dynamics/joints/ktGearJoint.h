#pragma once

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"

class ktRevoluteJoint;
class ktPrismaticJoint;

class ktGearJointDef : public ktJointDef {
public:
    // The bodies are taken from the two joints, not from this definition.
    ktGearJointDef() {
        type = ktJointType::gear;
        body1 = nullptr;
        body2 = nullptr;
        ratio = 1.0f;
    }

    // Couples joint1 and joint2 with the given ratio; also names the gear's bodies (the joints'
    // body2) in body1 and body2, which the gear itself does not read.
    void initialize(ktJoint* joint1, ktJoint* joint2, float ratio);

    // Revolute or prismatic, each from a ground body (its body1) to a moving body (its body2).
    ktJoint* joint1 = nullptr;
    ktJoint* joint2 = nullptr;
    float ratio = 1.0f;
};

// The single constraint row of a gear, one linear and one angular part per body.
struct ktJacobian {
    ktVec2 linear1;
    float angular1 = 0.0f;
    ktVec2 linear2;
    float angular2 = 0.0f;
};

// Couples two revolute or prismatic joints so that coordinate1 + ratio * coordinate2 stays constant,
// each coordinate being a joint angle or translation. It acts between the two joints' moving bodies.
class ktGearJoint : public ktJoint {
public:
    // Throws "Unknown joint type." unless both joints are revolute or prismatic.
    explicit ktGearJoint(const ktGearJointDef& def);

    ktVec2 getWorldAnchor1() const override;
    ktVec2 getWorldAnchor2() const override;
    ktVec2 getConstraintForce(float invDt) const override;
    float getConstraintTorque(float invDt) const override;
    void prepareConstraints(ktTimeStep step) override;
    void solveVelocityPass(ktTimeStep step) override;
    bool solvePositionPass(float baumgarte) override;

    virtual float getRatio() const { return ratio; }
    bool couples(const ktJoint* joint) const override;

    ktBody* ground1 = nullptr;
    ktBody* ground2 = nullptr;
    // Exactly one of each pair is set.
    ktRevoluteJoint* revolute1 = nullptr;
    ktPrismaticJoint* prismatic1 = nullptr;
    ktRevoluteJoint* revolute2 = nullptr;
    ktPrismaticJoint* prismatic2 = nullptr;
    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    ktJacobian J;
    float constant = 0.0f;
    float ratio = 0.0f;
    float mass = 0.0f;
    float impulse = 0.0f;

private:
    float coordinate1() const;
    float coordinate2() const;
    // Applies lambda times the row to both bodies' velocities.
    void applyImpulse(float lambda);
};
