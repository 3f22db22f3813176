/*
 * Fills in the plain shape descriptions that the layouts share. A circle leaves the vertex list
 * empty, while boxes and polygons leave isCircle false, and that flag decides how the shape is
 * later built. A density of 0 makes the owning body static.
 */
#include "bench/scenes/sceneShapes.h"

#include <cmath>

SceneShape circleShape(float density, float radius, float friction) {
    SceneShape shape;
    shape.isCircle = true;
    shape.radius = radius;
    shape.density = density;
    shape.friction = friction;
    return shape;
}

SceneShape boxShape(float density, float halfWidth, float halfHeight, float friction) {
    SceneShape shape;
    // Counter-clockwise from the lower left corner, the winding that the polygon field requires.
    shape.vertices = {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight},
                      {-halfWidth, halfHeight}};
    shape.density = density;
    shape.friction = friction;
    return shape;
}

SceneShape regularPolygonShape(float density, int sides, float radius, float friction) {
    SceneShape shape;
    shape.vertices.reserve(static_cast<size_t>(sides));
    for (int i = 0; i < sides; ++i) {
        const float a = 6.28318531f * static_cast<float>(i) / static_cast<float>(sides);
        shape.vertices.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    shape.density = density;
    shape.friction = friction;
    return shape;
}
