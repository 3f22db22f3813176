/*
 * Holds the behaviour that ships share: building a body from hull pieces, steering it, summarising
 * its motion and breaking it up. Steering only adds to the body's force and torque, so several
 * calls before a step accumulate. Force constants and turn points are kept in the ship's own frame
 * and rotated by the body's current angle when used. Everything except construction and the hull
 * build expects body to be set already.
 */
#include "starjoust/ships/ship.h"

#include <numbers>
#include <utility>
#include <vector>

#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "starjoust/ai/utilities.h"

namespace starjoust {
namespace {

ktVec2 rotate(float angle, const ktVec2& v) { return mul(ktMat2x2::fromAngle(angle), v); }

}  // namespace

Ship::Ship() = default;
Ship::~Ship() = default;

void Ship::thrust() { body->force += rotate(body->angle(), engineForce); }

void Ship::turnLeft() { addTurnTorque(leftTurnPoint); }

void Ship::turnRight() { addTurnTorque(rightTurnPoint); }

// Both the lever arm and the force turn with the ship, so the torque is the same at every heading;
// only the side of the turn point decides its sign.
void Ship::addTurnTorque(const ktVec2& turnPoint) {
    const float a = body->angle();
    body->torque += cross(rotate(a, turnPoint), rotate(a, turnForce));
}

// The world gets a plain pointer while the ship keeps ownership, so the attractor lives only as
// long as the ship holds it.
void Ship::addPlanetGravity() {
    attractor = std::make_unique<ktAttractor>(body, ktVec2(0.0f, 0.0f), 2.5f, 0.1f, 10.0f);
    world->addForceGenerator(attractor.get());
}

// Each axis is clamped separately, so with a limit of 50 the diagonal speed can still reach about
// 70.7.
void Ship::limitVelocity() {
    body->linearVelocity.x = ktClamp(body->linearVelocity.x, -maxLinearSpeed, maxLinearSpeed);
    body->linearVelocity.y = ktClamp(body->linearVelocity.y, -maxLinearSpeed, maxLinearSpeed);
    body->angularVelocity = ktClamp(body->angularVelocity, -maxAngularSpeed, maxAngularSpeed);
}

void Ship::updateState() {
    state.velocity = body->linearVelocity;
    state.speed = length(state.velocity);
    state.position = body->position();
    state.forward = rotate(body->angle(), engineForce);
}

// The radius starts at zero and only grows here, ending as the largest sweep radius among the
// shapes.
void Ship::computeRadius() {
    for (const ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
        if (shape->sweepRadius > state.radius) {
            state.radius = shape->sweepRadius;
        }
    }
}

void Ship::explode() {
    constexpr float pi = std::numbers::pi_v<float>;
    // The new shapes go to new bodies, so this walk over the ship's own list is not disturbed.
    for (const ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
        if (shape->type != ktShapeType::polygon) {
            continue;
        }
        const auto* polygon = static_cast<const ktPolygon*>(shape);
        ktPolyDef pieceDef(0.0f, {});
        pieceDef.vertices = polygon->vertices;
        pieceDef.density = polygon->density;

        ktBodyDef bodyDef(polygon->worldCenter(), randomRange(-pi, pi));
        bodyDef.allowSleep = false;
        bodyDef.allowFreeze = false;
        ktBody* piece = world->createBody(bodyDef);
        piece->createShape(pieceDef);

        // Every piece weighs 5, whatever its area or the density copied above.
        ktMassData massData;
        massData.mass = 5.0f;
        piece->setMass(massData);

        const auto vx = static_cast<float>(randomRange(-300, 300));
        const auto vy = static_cast<float>(randomRange(-300, 300));
        piece->linearVelocity = ktVec2(vx, vy);
    }
}

void Ship::buildHull(ktVec2 position, float angle, std::span<const HullPolygon> hull, float scale) {
    ktBodyDef bodyDef(position, angle);
    bodyDef.allowSleep = false;
    bodyDef.allowFreeze = false;
    body = world->createBody(bodyDef);
    for (const HullPolygon& piece : hull) {
        std::vector<ktVec2> vertices;
        vertices.reserve(piece.vertices.size());
        for (const ktVec2& v : piece.vertices) {
            vertices.emplace_back(v.x * scale, v.y * scale);
        }
        body->createShape(ktPolyDef(piece.density, std::move(vertices)));
    }
    // The mass needs the shapes in place, and the radius is measured about the centre of mass, so
    // it comes after.
    body->setMassFromShapes();
    addPlanetGravity();
    computeRadius();
}

}  // namespace starjoust
