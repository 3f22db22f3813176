#include "kinetra/dynamics/joints/ktJoint.h"

#include <stdexcept>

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
    default:
        throw std::runtime_error("Unknown joint type.");
    }
}
