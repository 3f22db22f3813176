#include "starjoust/ships/planet.h"

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace starjoust {

Planet::Planet(ktWorld* world_) {
    world = world_;
    buildBody();
    computeRadius();
}

void Planet::buildBody() {
    body = world->createBody(ktBodyDef(ktVec2(0.0f, 0.0f), 0.0f));
    ktCircleDef surface(7.5f, 7.0f);
    surface.friction = 1.0f;
    surface.restitution = 0.1f;
    // The mass is never computed from the shape, so the body stays static.
    body->createShape(surface);
}

}  // namespace starjoust
