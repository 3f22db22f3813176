#pragma once

#include "kinetra/common/ktMath.h"

class ktMouseJoint;
class ktWorld;

namespace testbed {

// A dynamic body held at a point through a mouse joint whose target follows the cursor.
class MouseDrag {
public:
    // Grabs the dynamic body under the point, if any; true when one is held.
    bool grab(ktWorld& world, ktVec2 point);
    void moveTo(ktVec2 point);
    // Lets go; call before the world is destroyed.
    void release();
    bool holding() const { return joint != nullptr; }
    const ktMouseJoint* heldJoint() const { return joint; }

private:
    ktWorld* world = nullptr;
    ktMouseJoint* joint = nullptr;
};

}  // namespace testbed
