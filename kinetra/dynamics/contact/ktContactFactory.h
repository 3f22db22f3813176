#pragma once

#include "kinetra/collision/shapes/ktShapeType.h"

class ktContact;
class ktShape;

using ktContactCreator = ktContact* (*)(ktShape* shape1, ktShape* shape2);

// Picks the contact class for a pair of shape kinds; shape1 of the result is always of the kind the
// creator was registered with first.
class ktContactFactory {
public:
    struct Register {
        ktContactCreator creator = nullptr;
        bool primary = false;
    };

    ktContactFactory();
    virtual ~ktContactFactory() = default;

    virtual void registerCreators();
    virtual void addCreator(ktContactCreator creator, ktShapeType a, ktShapeType b);
    virtual ktContact* create(ktShape* shape1, ktShape* shape2);
    virtual void destroy(ktContact* contact);

    Register registers[shapeTypeCount][shapeTypeCount];
    bool initialized = false;
};
