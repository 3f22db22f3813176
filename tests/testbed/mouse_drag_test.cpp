#include <gtest/gtest.h>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/mouseDrag.h"
#include "testbed/scenes/sceneList.h"

namespace {

// The body whose shape contains the point, or null.
ktBody* bodyAt(ktWorld& world, ktVec2 p) {
    for (ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        for (ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
            if (shape->testPoint(body->transform, p)) {
                return body;
            }
        }
    }
    return nullptr;
}

// Grabbing the top of the pyramid and pulling it up and aside: the grabbed point reaches the cursor
// and stays there, held against gravity, and letting go drops it.
TEST(MouseDrag, BringsTheGrabbedPointToTheCursor) {
    auto scene = testbed::findScene("pyramid")->create(1);
    ktWorld& world = scene->world();
    const ktVec2 grabPoint(0.0f, 9.6f);  // inside the top box
    ktBody* top = bodyAt(world, grabPoint);
    ASSERT_NE(top, nullptr);
    const ktVec2 local = top->localPoint(grabPoint);

    testbed::MouseDrag drag;
    ASSERT_TRUE(drag.grab(world, grabPoint));
    const ktVec2 cursor(6.0f, 14.0f);
    drag.moveTo(cursor);
    for (int i = 0; i < 180; ++i) {
        scene->step();
    }
    EXPECT_LT(length(top->worldPoint(local) - cursor), 0.05f);
    // The box may still swing about the grabbed point; the point itself is held.
    EXPECT_LT(length(top->velocityAtLocalPoint(local)), 0.1f);

    drag.release();
    EXPECT_FALSE(drag.holding());
    for (int i = 0; i < 30; ++i) {
        scene->step();
    }
    EXPECT_LT(top->worldPoint(local).y, cursor.y - 1.0f);
}

TEST(MouseDrag, IgnoresStaticBodiesAndEmptySpace) {
    auto scene = testbed::findScene("pyramid")->create(1);
    testbed::MouseDrag drag;
    EXPECT_FALSE(drag.grab(scene->world(), {30.0f, -0.5f}));  // the ground
    EXPECT_FALSE(drag.grab(scene->world(), {0.0f, 30.0f}));   // nothing there
    EXPECT_FALSE(drag.holding());
    EXPECT_EQ(scene->world().jointCount, 0);
}

}  // namespace
