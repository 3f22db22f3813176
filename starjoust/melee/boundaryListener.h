#pragma once

#include "kinetra/dynamics/ktWorldCallbacks.h"

namespace starjoust {

class Melee;

// Hands every body that left the world to the match, which wraps it to the opposite edge.
class BoundaryListener : public ktBoundaryListener {
public:
    explicit BoundaryListener(Melee* melee);

    void violation(ktBody* body) override;

    Melee* melee = nullptr;
};

}  // namespace starjoust
