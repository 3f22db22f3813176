#pragma once

#include "starjoust/ships/ship.h"

namespace starjoust {

// The keyboard-flown ship: a light three-piece hull.
class Yndra : public Ship {
public:
    explicit Yndra(ktWorld* world);

    float scale = 0.025f;  // design units to world units
};

}  // namespace starjoust
