#pragma once

#include "kinetra/common/ktConstants.h"
#include "kinetra/common/ktMath.h"
#include "starjoust/ships/ship.h"

class ktBody;

namespace starjoust {

// The nearest collision course found by Steer::findThreat.
struct Threat {
    Ship* ship = nullptr;
    ktVec2 steering;  // the separation, once a threat was found
    float minSeparation = maxFloat;
    ktVec2 separation;  // other's predicted position minus own, at closest approach
};

// Kinematic view of one ship: finds collision courses and intercept points. Reads, never writes.
class Steer {
public:
    Steer(Ship* ship, const ShipList* ships);
    virtual ~Steer() = default;

    virtual void syncWithShip();
    virtual void findThreat(float maxTime, Threat& threat);
    virtual ktVec2 pursue(ShipState quarry, float maxPredictionTime);

    const ShipList* ships = nullptr;
    Ship* ship = nullptr;
    ktVec2 position;
    ktVec2 velocity;
    ktVec2 forward;  // not normalised
    float radius = 0.0f;
    ktBody* body = nullptr;  // recognises the ship itself in `ships`
    float speed = 0.0f;
};

}  // namespace starjoust
