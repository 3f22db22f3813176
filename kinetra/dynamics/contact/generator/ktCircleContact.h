#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

// Contact between two circles; one point that always continues the previous one.
class ktCircleContact : public ktContact {
public:
    ktCircleContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
};

ktContact* createCircleContact(ktShape* shape1, ktShape* shape2);
