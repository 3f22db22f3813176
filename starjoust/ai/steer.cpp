/*
 * Works on a copy of the ship's kinematics, so syncWithShip() has to run before findThreat() or
 * pursue() in each pass. findThreat() projects every other listed ship to its closest approach and
 * keeps a course on which the two circles would touch; pursue() extrapolates the quarry along its
 * velocity.
 */
#include "starjoust/ai/steer.h"

#include "kinetra/dynamics/ktBody.h"
#include "starjoust/ai/utilities.h"

namespace starjoust {
namespace {

// Prediction time factor, by where the quarry lies (ahead, aside, behind) and how it heads
// relative to us (same way, across, opposite).
float timeFactor(int forwardness, int parallelness) {
    constexpr float table[3][3] = {
        {4.0f, 1.8f, 0.85f},
        {1.0f, 0.8f, 4.0f},
        {0.5f, 2.0f, 2.0f},
    };
    // Maps 1, 0, -1 to index 0, 1, 2: a quarry ahead (1) heading the opposite way (-1) reads
    // table[0][2], 0.85.
    return table[1 - forwardness][1 - parallelness];
}

}  // namespace

// The ship must be non-null and already have its body, which is read here once.
Steer::Steer(Ship* ship_, const ShipList* ships_) : ships(ships_), ship(ship_), body(ship_->body) {}

void Steer::syncWithShip() {
    position = ship->state.position;
    velocity = ship->state.velocity;
    speed = ship->state.speed;
    forward = ship->state.forward;
    radius = ship->state.radius;
}

void Steer::findThreat(float maxTime, Threat& threat) {
    const float myRadius = radius;
    float minTime = maxFloat;
    for (Ship* other : *ships) {
        if (other->body == body) {
            continue;
        }
        const ktVec2 offset = other->body->position() - position;
        const ktVec2 otherVelocity = other->body->linearVelocity;
        const ktVec2 relativeVelocity = velocity - otherVelocity;
        const float relativeSpeed = length(relativeVelocity);
        // Time of closest approach; NaN for no relative motion, which the time rank rejects below.
        const float t = dot(offset, relativeVelocity) / (relativeSpeed * relativeSpeed);
        // A negative time means the two are moving apart. With offset (10, 0) and relative
        // velocity (2, 0), t is 20 / 4 = 5.
        if (t < 0.0f) {
            continue;
        }
        // Approaches beyond maxTime are judged by the distance at maxTime: with t = 25 and a limit
        // of 10, both ships are projected 10 ahead.
        float tc = t < maxTime ? t : maxTime;
        if (tc < 0.0f) {
            tc = 0.0f;
        }
        const ktVec2 ownFuture = position + velocity * tc;
        const ktVec2 otherFuture = other->body->position() + otherVelocity * tc;
        const ktVec2 separation = otherFuture - ownFuture;
        const float sepDistance = length(separation);
        // Radii 3 and 4 with a separation of 8 pass clear of each other.
        if (myRadius + other->state.radius < sepDistance) {
            continue;
        }
        // A course replaces the held one only if it is both sooner and closer. The negated
        // comparisons also reject NaN.
        if (!(t < minTime) || !(sepDistance < threat.minSeparation)) {
            continue;
        }
        minTime = t;
        threat.ship = other;
        threat.separation = separation;
        threat.minSeparation = sepDistance;
    }
    // Without a threat the steering stays as the caller passed it, which AI::update tests for
    // zero.
    if (threat.ship != nullptr) {
        threat.steering = threat.separation;
    }
}

ktVec2 Steer::pursue(ShipState quarry, float maxPredictionTime) {
    const ktVec2 offset = quarry.position - position;
    const float distance = length(offset);
    const ktVec2 unitOffset(offset.x / distance, offset.y / distance);
    const float parallelness = dot(forward, quarry.forward);
    const float forwardness = dot(forward, unitOffset);
    const float directTravelTime = distance / speed;
    const int f = compareToInterval(forwardness, -0.707f, 0.707f);
    const int p = compareToInterval(parallelness, -0.707f, 0.707f);
    // At distance 200 and speed 50 the direct time is 4; the factor 0.85 makes it 3.4, which a cap
    // of 0.1 then cuts to 0.1.
    float estimatedTime = directTravelTime * timeFactor(f, p);
    // A ship at rest predicts an infinite time, which the cap catches.
    if (estimatedTime > maxPredictionTime) {
        estimatedTime = maxPredictionTime;
    }
    return quarry.position + quarry.velocity * estimatedTime;
}

}  // namespace starjoust
