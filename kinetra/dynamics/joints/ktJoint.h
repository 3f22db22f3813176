#pragma once

#include <limits>

#include "kinetra/common/ktMath.h"

class ktBody;
class ktJoint;

enum class ktJointType : int {
    none = 0,
    revolute = 1,
    prismatic = 2,
    distance = 3,
    pulley = 4,
    mouse = 5,
    gear = 6,
    line = 7,
};

enum class ktLimitState : int {
    inactive = 0,
    atLower = 1,
    atUpper = 2,
    equal = 3,
};

class ktJointDef {
public:
    ktJointDef() = default;
    virtual ~ktJointDef() = default;

    ktJointType type = ktJointType::none;
    void* userData = nullptr;
    ktBody* body1 = nullptr;
    ktBody* body2 = nullptr;
    bool collideConnected = false;

protected:
    // What every kind's initialize sets first.
    void join(ktJointType kind, ktBody* first, ktBody* second) {
        type = kind;
        body1 = first;
        body2 = second;
    }
};

// Makes a joint a member of one body's joint list.
struct ktJointEdge {
    ktBody* other = nullptr;
    ktJoint* joint = nullptr;
    ktJointEdge* prev = nullptr;
    ktJointEdge* next = nullptr;
};

class ktJoint {
public:
    virtual ~ktJoint();
    ktJoint(const ktJoint&) = delete;
    ktJoint& operator=(const ktJoint&) = delete;

    ktJointType getJointType() const { return type; }
    ktBody* getBody1() const { return body1; }
    ktBody* getBody2() const { return body2; }
    ktJointEdge* getEdge1() const { return edge1; }
    ktJointEdge* getEdge2() const { return edge2; }
    void setEdge1(ktJointEdge* edge) { edge1 = edge; }
    bool getIslandFlag() const { return islandFlag; }
    void setIslandFlag(bool flag) { islandFlag = flag; }
    bool getCollideConnected() const { return collideConnected; }

    virtual ktVec2 getWorldAnchor1() const = 0;
    virtual ktVec2 getWorldAnchor2() const = 0;
    virtual ktVec2 getConstraintForce(float invDt) const = 0;
    virtual float getConstraintTorque(float invDt) const = 0;
    virtual void prepareConstraints(ktTimeStep step) = 0;
    virtual void solveVelocityPass(ktTimeStep step) = 0;
    virtual bool solvePositionPass(float baumgarte) = 0;
    // True for a joint that reads another joint's state (a gear), which must not outlive it.
    virtual bool couples(const ktJoint* /*joint*/) const { return false; }

    void* userData = nullptr;
    ktJoint* prev = nullptr;
    ktJoint* next = nullptr;
    ktJointType type = ktJointType::none;
    ktJointEdge* edge1 = nullptr;
    ktJointEdge* edge2 = nullptr;
    ktBody* body1 = nullptr;
    ktBody* body2 = nullptr;
    bool islandFlag = false;
    bool collideConnected = false;
    // Working copies filled by the joints that solve with them; the others leave them unset.
    ktVec2 localCenter1;
    ktVec2 localCenter2;
    float invMass1 = std::numeric_limits<float>::quiet_NaN();
    float invInertia1 = std::numeric_limits<float>::quiet_NaN();
    float invMass2 = std::numeric_limits<float>::quiet_NaN();
    float invInertia2 = std::numeric_limits<float>::quiet_NaN();

protected:
    explicit ktJoint(const ktJointDef& def);
    // Setters that change how the joint drives its bodies wake both first.
    void wakeBodies();
};

// Builds an unlinked joint of the class the definition's type names.
ktJoint* buildJoint(const ktJointDef& def);

// Prepares joint for step. A carried impulse that alone changes a body's speed by more than
// maxLinearVelocity or its spin by more than maxAngularVelocity, the most any body moves at, is no
// estimate of this step's impulse: it was gathered against bodies that cannot move, or scaled up
// by a step thousands of times longer than the last. Applied, it kicks the body so hard that the
// velocity passes of joints sharing it cannot take the kick back; the joint starts cold instead.
// A mouse joint is prepared once, as it always is.
void prepareJoint(ktJoint& joint, const ktTimeStep& step);
