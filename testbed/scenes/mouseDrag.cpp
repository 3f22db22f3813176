/*
 * Turns a point in the world into a pull on the body beneath it. A successful grab() creates a
 * mouse joint, moveTo() shifts its target and release() destroys it. The joint pointer is the
 * whole state: while it is null, moveTo() and release() do nothing.
 */
#include "testbed/scenes/mouseDrag.h"

#include <vector>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace testbed {

// Letting go first means at most one joint is held, and a grab that finds nothing still drops the
// earlier one.
bool MouseDrag::grab(ktWorld& world_, ktVec2 point) {
    release();
    const ktVec2 pad(0.001f, 0.001f);
    ktAABB box;
    box.lower = point - pad;
    box.upper = point + pad;
    // The query only narrows the search by box; testPoint then decides on the exact shape. The
    // first dynamic match in query order wins.
    for (ktShape* shape : world_.query(box, 16)) {
        // The query pads its result with nulls.
        if (shape == nullptr || shape->body == nullptr || shape->body->isStatic ||
            !shape->testPoint(shape->body->transform, point)) {
            continue;
        }
        ktBody* body = shape->body;
        ktMouseJointDef def;
        def.type = ktJointType::mouse;
        def.body1 = world_.groundBody;
        def.body2 = body;
        def.target = point;
        // Stiff enough to lift the body against gravity many times over.
        def.maxForce = 1000.0f * body->mass;
        def.frequencyHz = 5.0f;
        def.dampingRatio = 0.7f;
        // Remembered because release() must destroy the joint in the world that made it.
        world = &world_;
        joint = static_cast<ktMouseJoint*>(world_.createJoint(def));
        body->wake();
        return joint != nullptr;
    }
    return false;
}

void MouseDrag::moveTo(ktVec2 point) {
    if (joint != nullptr) {
        joint->setTarget(point);
    }
}

void MouseDrag::release() {
    if (joint != nullptr) {
        world->destroyJoint(joint);
        joint = nullptr;
    }
}

}  // namespace testbed
