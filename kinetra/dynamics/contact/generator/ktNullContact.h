#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// A contact that never touches. Pairs that must not collide get no contact object at all, so the
// engine itself does not create this class.
class ktNullContact : public ktContact {
public:
    ktNullContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};
