/*
 * Declares the polygon pair contact and a factory that returns a newly allocated one.
 */
#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// Contact between two polygons.
class ktPolyContact : public ktContact {
public:
    ktPolyContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};

ktContact* createPolyContact(ktShape* shape1, ktShape* shape2);
