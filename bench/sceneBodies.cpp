/*
 * Puts single-shape bodies into a world and prepares the polygon definitions for them. A body is
 * created first and then given its shape; a dynamic one has its mass computed last, because the
 * mass comes from the shapes already attached.
 */
#include "bench/sceneBodies.h"

#include <cmath>
#include <vector>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/ktWorld.h"

ktBody* addStatic(ktWorld& world, ktVec2 position, float angle, const ktShapeDef& shape) {
    ktBody* body = world.createBody(ktBodyDef(position, angle));
    body->createShape(shape);
    return body;
}

ktBody* addDynamic(ktWorld& world, ktVec2 position, float angle, const ktShapeDef& shape) {
    ktBodyDef def(position, angle);
    def.allowFreeze = false;
    ktBody* body = world.createBody(def);
    body->createShape(shape);
    body->setMassFromShapes();
    return body;
}

ktPolyDef boxDef(float density, float halfWidth, float halfHeight) {
    ktPolyDef def(density, {});
    def.setAsBox(halfWidth, halfHeight);
    return def;
}

ktPolyDef regularPolygonDef(float density, int sides, float radius) {
    std::vector<ktVec2> vertices;
    vertices.reserve(static_cast<size_t>(sides));
    for (int i = 0; i < sides; ++i) {
        // Four sides give 0, a quarter, a half and three quarters of a turn, so the last vertex
        // does not repeat the first.
        float a = 6.28318531f * static_cast<float>(i) / static_cast<float>(sides);
        vertices.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    return ktPolyDef(density, std::move(vertices));
}
