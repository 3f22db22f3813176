/*
 * Builds a Chipmunk space from a layout, one body with one shape per entry, and steps it. The
 * space does not own what is added to it, so the constructor records each pointer and the
 * destructor removes and frees the shapes, then the bodies they refer to, and the space last.
 */
#include "bench/peer/chipmunkScene.h"

#include <chipmunk/chipmunk.h>

#include <cmath>

namespace {

cpShape* newShape(cpBody* body, const SceneShape& shape) {
    if (shape.isCircle) {
        return cpCircleShapeNew(body, shape.radius, cpvzero);
    }
    std::vector<cpVect> vertices;
    vertices.reserve(shape.vertices.size());
    for (const ktVec2& v : shape.vertices) {
        vertices.push_back(cpv(v.x, v.y));
    }
    // The raw form builds no convex hull, so the vertices must already be convex and
    // counter-clockwise. Chipmunk copies them, so the local vector may go.
    return cpPolyShapeNewRaw(body, static_cast<int>(vertices.size()), vertices.data(), 0.0);
}

}  // namespace

ChipmunkScene::ChipmunkScene(const SceneLayout& layout, int iterations) : space(cpSpaceNew()) {
    cpSpaceSetIterations(space, iterations);
    cpSpaceSetGravity(space, cpv(layout.gravity.x, layout.gravity.y));
    for (const SceneBody& scene : layout.bodies) {
        // Zero mass and moment are placeholders: Chipmunk derives both from the shape's density
        // once the shape is added.
        cpBody* body = cpSpaceAddBody(space, scene.isStatic() ? cpBodyNewStatic() : cpBodyNew(0.0, 0.0));
        cpBodySetPosition(body, cpv(scene.position.x, scene.position.y));
        cpBodySetAngle(body, scene.angle);
        cpShape* shape = newShape(body, scene.shape);
        // For friction 0.6 each shape gets about 0.775, and the product of two is 0.6 again.
        cpShapeSetFriction(shape, std::sqrt(scene.shape.friction));
        if (!scene.isStatic()) {
            cpShapeSetDensity(shape, scene.shape.density);
        }
        cpSpaceAddShape(space, shape);
        bodies.push_back(body);
        shapes.push_back(shape);
    }
}

ChipmunkScene::~ChipmunkScene() {
    for (cpShape* shape : shapes) {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    for (cpBody* body : bodies) {
        cpSpaceRemoveBody(space, body);
        cpBodyFree(body);
    }
    cpSpaceFree(space);
}

void ChipmunkScene::step(float dt) { cpSpaceStep(space, dt); }
