#include "kinetra/dynamics/ktWorldCallbacks.h"

#include "kinetra/collision/shapes/ktShape.h"

bool ktContactFilter::shouldCollide(ktShape* shape1, ktShape* shape2) {
    // A shared non-zero group overrides the category bits: positive always collides, negative never.
    if (shape1->groupIndex == shape2->groupIndex && shape1->groupIndex != 0) {
        return shape1->groupIndex > 0;
    }
    return (shape1->maskBits & shape2->categoryBits) != 0 && (shape1->categoryBits & shape2->maskBits) != 0;
}

bool ktContactFilter::rayCollide(void* userData, ktShape* shape) {
    if (userData == nullptr) {
        return true;
    }
    return shouldCollide(static_cast<ktShape*>(userData), shape);
}
