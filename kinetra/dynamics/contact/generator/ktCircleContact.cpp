/*
 * Runs the circle against circle test, then lets updateSinglePoint compare the old and new
 * manifolds to carry impulses over and report to the listener.
 */
#include "kinetra/dynamics/contact/generator/ktCircleContact.h"

#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"

ktCircleContact::ktCircleContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktCircleContact::evaluate(ktContactListener* listener) {
    // Copied first, because collideCircles writes its result into manifold.
    ktManifold old = manifold;
    collideCircles(manifold, static_cast<const ktCircle*>(shape1), static_cast<const ktCircle*>(shape2));
    updateSinglePoint(*this, old, listener);
}

ktContact* createCircleContact(ktShape* shape1, ktShape* shape2) { return new ktCircleContact(shape1, shape2); }
