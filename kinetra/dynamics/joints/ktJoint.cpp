#include "kinetra/dynamics/joints/ktJoint.h"

#include <cmath>
#include <stdexcept>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"

namespace {

// A definition of another class than its type names cannot be read as that type's definition.
template <class Joint, class Def>
ktJoint* buildAs(const ktJointDef& def) {
    const auto* typed = dynamic_cast<const Def*>(&def);
    if (typed == nullptr) {
        throw std::runtime_error("Unknown joint type.");
    }
    return new Joint(*typed);
}

// A body's velocity before a joint's warm start, to compare against and to return to.
struct Motion {
    explicit Motion(const ktBody* b) : linear(b->linearVelocity), angular(b->angularVelocity) {}

    // Written so that a change that is not finite counts as a kick.
    bool kickedBeyondAnyMotion(const ktBody* b) const {
        return !(lengthSquared(b->linearVelocity - linear) <= maxLinearVelocitySquared) ||
               !(std::fabs(b->angularVelocity - angular) <= maxAngularVelocity);
    }

    void restore(ktBody* b) const {
        b->linearVelocity = linear;
        b->angularVelocity = angular;
    }

    ktVec2 linear;
    float angular;
};

}  // namespace

ktJoint::ktJoint(const ktJointDef& def) {
    type = def.type;
    prev = nullptr;
    next = nullptr;
    body1 = def.body1;
    body2 = def.body2;
    collideConnected = def.collideConnected;
    islandFlag = false;
    userData = def.userData;
    edge1 = new ktJointEdge;
    edge2 = new ktJointEdge;
}

ktJoint::~ktJoint() {
    delete edge1;
    delete edge2;
}

void ktJoint::wakeBodies() {
    body1->wake();
    body2->wake();
}

ktJoint* buildJoint(const ktJointDef& def) {
    switch (def.type) {
    case ktJointType::revolute:
        return buildAs<ktRevoluteJoint, ktRevoluteJointDef>(def);
    case ktJointType::prismatic:
        return buildAs<ktPrismaticJoint, ktPrismaticJointDef>(def);
    case ktJointType::distance:
        return buildAs<ktDistanceJoint, ktDistanceJointDef>(def);
    case ktJointType::line:
        return buildAs<ktLineJoint, ktLineJointDef>(def);
    case ktJointType::pulley:
        return buildAs<ktPulleyJoint, ktPulleyJointDef>(def);
    case ktJointType::mouse:
        return buildAs<ktMouseJoint, ktMouseJointDef>(def);
    case ktJointType::gear:
        return buildAs<ktGearJoint, ktGearJointDef>(def);
    default:
        throw std::runtime_error("Unknown joint type.");
    }
}

void prepareJoint(ktJoint& joint, const ktTimeStep& step) {
    // The mouse joint warm starts whatever the step says: it has no cold start, and a second
    // prepare would scale its impulse by the step ratio again.
    if (!step.warmStarting || joint.getJointType() == ktJointType::mouse) {
        joint.prepareConstraints(step);
        return;
    }
    const Motion motion1(joint.body1);
    const Motion motion2(joint.body2);
    joint.prepareConstraints(step);
    if (!motion1.kickedBeyondAnyMotion(joint.body1) && !motion2.kickedBeyondAnyMotion(joint.body2)) {
        return;
    }
    motion1.restore(joint.body1);
    motion2.restore(joint.body2);
    ktTimeStep cold = step;
    cold.warmStarting = false;
    joint.prepareConstraints(cold);
}
