#pragma once

#include <memory>

#include "kinetra/common/ktMath.h"
#include "starjoust/ai/steer.h"
#include "starjoust/ships/ship.h"

namespace starjoust {

// Flies the computer's ship: turns away from collision courses, otherwise pursues the enemy.
// Acts only through the ship's thrust and turns and by stopping its spin.
class AI {
public:
    AI(Ship* ship, const ShipList* ships);
    virtual ~AI() = default;

    virtual void update(Ship* enemy);
    virtual void chase(Ship* enemy);
    virtual void avoid();

    std::unique_ptr<Steer> steer;
    Ship* ship = nullptr;  // null once the ship was destroyed
    float maxPredictionTime = 0.1f;
    ktVec2 steering;
    bool avoidingRight = false;
    bool avoidingLeft = false;

private:
    // The steering point in the ship's frame turned by +90 degrees: x < 0 means it lies to the left.
    ktVec2 turnedLocal(const ktVec2& point) const;
};

}  // namespace starjoust
