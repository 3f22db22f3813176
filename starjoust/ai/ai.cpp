/*
 * Each pass update() asks the Steer helper for a collision course and then either turns away in
 * avoid() or flies at the enemy's predicted position in chase(). Both first bring the steering
 * vector into the turned ship frame, where its sign picks the side. Turns are single kicks whose
 * spin persists, so the turning and avoiding flags remember that a kick was given and stop it
 * being repeated every pass.
 */
#include "starjoust/ai/ai.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "kinetra/dynamics/ktBody.h"

namespace starjoust {
namespace {

constexpr float lookAhead = 10.0f;
constexpr float headingDeadBand = 0.05f;
constexpr float thrustHeadingLimit = std::numbers::pi_v<float> / 4.0f;
constexpr float minThrustDistance = 2.0f;

// Compares bit patterns, so -0.0 does not count as zero.
bool allBitsZero(const ktVec2& v) {
    return std::bit_cast<uint32_t>(v.x) == 0u && std::bit_cast<uint32_t>(v.y) == 0u;
}

}  // namespace

AI::AI(Ship* ship_, const ShipList* ships) : steer(std::make_unique<Steer>(ship_, ships)), ship(ship_) {}

ktVec2 AI::turnedLocal(const ktVec2& point) const {
    const ktVec2 l = ship->body->localPoint(point);
    // A point straight ahead, local (5, 0), becomes (0, 5); one to the left, local (0, 5), becomes
    // (-5, 0).
    return ktVec2(-l.y, l.x);
}

void AI::update(Ship* enemy) {
    if (ship == nullptr) {
        return;
    }
    Threat threat;
    steer->syncWithShip();
    steer->findThreat(lookAhead, threat);
    steering = threat.steering;
    if (allBitsZero(steering)) {
        // Spin left over from avoiding is stopped once, so that chase() starts its own turn from
        // rest.
        if (avoidingLeft || avoidingRight) {
            avoidingLeft = false;
            avoidingRight = false;
            ship->body->angularVelocity = 0.0f;
        }
        steering = steer->pursue(enemy->state, maxPredictionTime);
        chase(enemy);
    } else {
        // Lets chase() kick again once the threat has passed.
        ship->state.turning = false;
        avoid();
    }
}

void AI::chase(Ship* enemy) {
    steering = turnedLocal(steering);
    // The arguments are swapped because ahead is +y here: (0, 5) gives 0 and (-5, 5) gives pi/4,
    // with the side dropped.
    const float h = std::fabs(std::atan2(steering.x, steering.y));
    if (h > headingDeadBand) {
        // One kick per turn: the spin it gives lasts until the dead band is reached.
        if (!ship->state.turning) {
            if (steering.x < 0.0f) {
                ship->state.turning = true;
                ship->turnLeft();
            } else {
                ship->turnRight();
                ship->state.turning = true;
            }
        }
    } else {
        ship->body->angularVelocity = 0.0f;
        ship->state.turning = false;
    }
    const float distance = length(ship->state.position - enemy->state.position);
    // Distance is to the enemy itself, while h is the error towards the predicted point.
    if (distance > minThrustDistance && h < thrustHeadingLimit) {
        ship->thrust();
    }
}

void AI::avoid() {
    steering = turnedLocal(steering);
    // A threat on the right is answered by a left turn; one on the left or dead ahead by a right
    // turn. Changing sides kicks again.
    if (steering.x > 0.0f) {
        if (!avoidingLeft) {
            ship->turnLeft();
            avoidingLeft = true;
            avoidingRight = false;
        }
    } else if (!avoidingRight) {
        ship->turnRight();
        avoidingRight = true;
        avoidingLeft = false;
    }
    ship->thrust();
}

}  // namespace starjoust
