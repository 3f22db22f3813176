/*
 * Turns a scene layout into a live world and condenses a world's state into one number for
 * comparing runs. Bodies are created in layout order, each getting its shape before its mass is
 * computed from it.
 */
#include "bench/scenes/sceneWorld.h"

#include "bench/scenes/wordHash.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/ktWorld.h"

namespace {

void addShape(ktBody& body, const SceneShape& shape) {
    if (shape.isCircle) {
        ktCircleDef def(shape.density, shape.radius);
        def.friction = shape.friction;
        body.createShape(def);
    } else {
        // Every shape that is not a circle is built from its vertex list, boxes included.
        ktPolyDef def(shape.density, shape.vertices);
        def.friction = shape.friction;
        body.createShape(def);
    }
}

}  // namespace

std::unique_ptr<ktWorld> buildWorld(const SceneLayout& layout, bool allowSleep, int proxyCapacity, int pairCapacity) {
    auto world = std::make_unique<ktWorld>(layout.bounds, layout.gravity, allowSleep, proxyCapacity, pairCapacity);
    for (const SceneBody& scene : layout.bodies) {
        ktBodyDef def(scene.position, scene.angle);
        def.allowFreeze = scene.isStatic();
        ktBody* body = world->createBody(def);
        addShape(*body, scene.shape);
        if (!scene.isStatic()) {
            body->setMassFromShapes();
        }
    }
    return world;
}

// The hash depends on the order of the words, so the same bodies listed in another order give
// another value. Bit patterns are compared, so 0.0 and -0.0 differ as well.
uint64_t worldStateHash(const ktWorld& world) {
    WordHash hash;
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        const ktVec2 p = body->position();
        hash.add(p.x);
        hash.add(p.y);
        hash.add(body->angle());
        hash.add(body->linearVelocity.x);
        hash.add(body->linearVelocity.y);
        hash.add(body->angularVelocity);
    }
    return hash.value();
}
