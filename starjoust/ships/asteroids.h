#pragma once

#include <memory>

#include "kinetra/dynamics/ktBodyDef.h"
#include "starjoust/ships/ship.h"

namespace starjoust {

// A small two-lobed rock placed at random and flung straight away from the arena centre.
class Asteroid : public Ship {
public:
    explicit Asteroid(ktWorld* world);

    virtual void buildBody();

    std::unique_ptr<ktBodyDef> bodyDef;  // the definition the body was created from
};

}  // namespace starjoust
