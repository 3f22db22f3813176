#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// Between a circle (shape1) and a particle (shape2). It builds no manifold and is never solved: each
// evaluation pushes the particle out of the circle itself and passes the particle's force on to the body.
class ktCircleFluidContact : public ktContact {
public:
    ktCircleFluidContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};

ktContact* createCircleFluidContact(ktShape* shape1, ktShape* shape2);
