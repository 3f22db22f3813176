#pragma once

#include "starjoust/ships/ship.h"

namespace starjoust {

// The immovable circle at the arena's centre. Its pull is not its own: each ship carries an
// attractor towards it.
class Planet : public Ship {
public:
    explicit Planet(ktWorld* world);

    virtual void buildBody();
};

}  // namespace starjoust
