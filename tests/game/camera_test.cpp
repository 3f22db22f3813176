/*
 * Checks where the camera looks and how far it zooms, for two ships and for one left alone.
 */
#include <gtest/gtest.h>

#include <optional>

#include "printers.h"
#include "starjoust/render/camera.h"

using starjoust::CameraView;
using starjoust::placeCamera;

TEST(Camera, ZoomsOnTheMidpointByTheShipsDistance) {
    struct Case {
        ktVec2 human;
        ktVec2 ai;
        float zoom;
        ktVec2 center;
    };
    // The zooms follow 1000 divided by the distance, held between 2 and 60: 50 apart gives 20, 5
    // apart would give 200 and is capped, and 900 apart would give about 1.1 and is raised to 2.
    const Case cases[] = {
        {{0.0f, 0.0f}, {100.0f, 0.0f}, 10.0f, {50.0f, 0.0f}},      // view 160 by 120
        {{30.0f, 40.0f}, {0.0f, 0.0f}, 20.0f, {15.0f, 20.0f}},     // 50 apart
        {{0.0f, 0.0f}, {0.0f, 5.0f}, 60.0f, {0.0f, 2.5f}},         // capped close up
        {{7.0f, 7.0f}, {7.0f, 7.0f}, 60.0f, {7.0f, 7.0f}},         // same spot: no division fault
        {{-450.0f, 0.0f}, {450.0f, 0.0f}, 2.0f, {0.0f, 0.0f}},     // 900 apart: the lower limit
        {{-250.0f, 0.0f}, {250.0f, 0.0f}, 2.0f, {0.0f, 0.0f}},     // 500 apart: the whole arena
    };
    for (const Case& c : cases) {
        const CameraView view = placeCamera(c.human, c.ai);
        EXPECT_FLOAT_EQ(view.zoom, c.zoom) << c.human.x << "," << c.human.y;
        EXPECT_FLOAT_EQ(view.center.x, c.center.x);
        EXPECT_FLOAT_EQ(view.center.y, c.center.y);
    }
}

TEST(Camera, FollowsTheKeyboardShipAloneOnceTheOtherIsGone) {
    // With no second position there is no distance to measure, so the zoom is a fixed 10.
    const CameraView view = placeCamera(ktVec2(-12.0f, 33.0f), std::nullopt);
    EXPECT_EQ(view.zoom, 10.0f);
    EXPECT_EQ(view.center, ktVec2(-12.0f, 33.0f));
}
