/*
 * Builds a rock from two circles at a random position and angle. The constructor stores the world
 * before buildBody creates the body in it, and computeRadius runs last because it walks the shapes
 * buildBody attached.
 */
#include "starjoust/ships/asteroids.h"

#include <numbers>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "starjoust/ai/utilities.h"

namespace starjoust {
namespace {

ktCircleDef lobe(float density, ktVec2 localPosition) {
    ktCircleDef def(density, 0.5f);
    def.localPosition = localPosition;
    def.friction = 1.0f;
    def.restitution = 0.0f;
    return def;
}

}  // namespace

Asteroid::Asteroid(ktWorld* world_) {
    world = world_;
    buildBody();
    computeRadius();
}

void Asteroid::buildBody() {
    constexpr float pi = std::numbers::pi_v<float>;
    // Only the left lobe has mass, so the centre of mass sits at (-0.5, 0.5).
    const ktCircleDef heavyLobe = lobe(5.0f, ktVec2(-0.5f, 0.5f));
    const ktCircleDef lightLobe = lobe(0.0f, ktVec2(0.5f, 0.5f));

    const float x = randomRange(-100.0f, 100.0f);
    const float y = randomRange(-100.0f, 100.0f);
    const float angle = randomRange(-pi, pi);

    bodyDef = std::make_unique<ktBodyDef>(ktVec2(x, y), angle);
    bodyDef->allowSleep = false;
    bodyDef->allowFreeze = false;
    body = world->createBody(*bodyDef);
    body->createShape(heavyLobe);
    body->createShape(lightLobe);
    body->setMassFromShapes();
    // The position doubles as the velocity, so a rock placed at (30, -40) starts with speed 50
    // along the line from the origin through that point.
    body->linearVelocity = ktVec2(x, y);
}

}  // namespace starjoust
