#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// Marks two overlapping particles. The contact manager makes them neighbours when it creates the contact
// and parts them when it destroys it; the contact itself never moves anything.
class ktFluidContact : public ktContact {
public:
    ktFluidContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};
