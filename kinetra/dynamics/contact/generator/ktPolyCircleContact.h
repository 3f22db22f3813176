#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// Contact between a polygon (shape 1) and a circle (shape 2).
class ktPolyCircleContact : public ktContact {
public:
    ktPolyCircleContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};

ktContact* createPolyCircleContact(ktShape* shape1, ktShape* shape2);
