/*
 * Key events change the ship at once, except for thrust and quit, which only set flags that the
 * match's frame loop reads on each pass. Destroying the enemy has to clear every pointer through
 * which the match would still reach it.
 */
#include "starjoust/ai/human.h"

#include <algorithm>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "starjoust/ai/ai.h"
#include "starjoust/melee/melee.h"
#include "starjoust/platform/window.h"
#include "starjoust/render/render.h"
#include "starjoust/ships/ship.h"

namespace starjoust {

Human::Human(Ship* ship_, Melee* melee_) : melee(melee_), ship(ship_) {}

void Human::onKey(int key, int action) {
    if (action == platform::press) {
        onPress(key);
    } else {
        onRelease(key);
    }
}

void Human::onPress(int key) {
    switch (key) {
        case platform::keyUp: thrustOn = true; break;
        case platform::keyLeft: ship->turnLeft(); break;
        case platform::keyRight: ship->turnRight(); break;
        case platform::keyEsc: quit = true; break;
        case platform::keyDel: destroyEnemy(); break;
        default: break;
    }
}

void Human::onRelease(int key) {
    switch (key) {
        case platform::keyUp: thrustOn = false; break;
        case platform::keyLeft:
        // Releasing either turn key stops all spin, even while the other one is still held.
        case platform::keyRight: ship->body->angularVelocity = 0.0f; break;
        default: break;
    }
}

void Human::destroyEnemy() {
    Ship* enemy = melee->aiShip;
    // Makes a second press after the enemy is gone do nothing.
    if (enemy == nullptr) {
        return;
    }
    enemy->explode();
    ShipList& ships = melee->ships;
    const auto listed = std::find(ships.begin(), ships.end(), enemy);
    // Leaves the list before its body goes, since Steer::findThreat reads the body of every listed
    // ship.
    if (listed != ships.end()) {
        ships.erase(listed);
    }
    melee->world->destroyBody(enemy->body);
    enemy->body = nullptr;
    melee->aiShip = nullptr;
    // A match driven without a window has no renderer.
    if (melee->render) {
        melee->render->aiShip = nullptr;
    }
    // AI::update returns at once on a null ship, so the opponent stops steering.
    melee->ai->ship = nullptr;
}

}  // namespace starjoust
