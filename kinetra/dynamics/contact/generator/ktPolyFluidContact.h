#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// Between a polygon (shape1) and a particle (shape2). It builds no manifold and is never solved: each
// evaluation pushes the particle out of the polygon itself and passes the particle's force on to the body.
class ktPolyFluidContact : public ktContact {
public:
    ktPolyFluidContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};

ktContact* createPolyFluidContact(ktShape* shape1, ktShape* shape2);
