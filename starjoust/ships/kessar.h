#pragma once

#include "starjoust/ships/ship.h"

namespace starjoust {

// The computer's ship: a heavy six-piece hull with a strong turn.
class Kessar : public Ship {
public:
    explicit Kessar(ktWorld* world);

    float scale = 0.025f;  // design units to world units
};

}  // namespace starjoust
