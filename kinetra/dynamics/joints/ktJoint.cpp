#include "kinetra/dynamics/joints/ktJoint.h"

#include <stdexcept>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"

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

ktJoint* buildJoint(const ktJointDef& def) {
    switch (def.type) {
    case ktJointType::distance:
        return buildAs<ktDistanceJoint, ktDistanceJointDef>(def);
    default:
        throw std::runtime_error("Unknown joint type.");
    }
}
