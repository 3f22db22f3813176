/*
 * Runs the polygon against polygon test, then matches new points to old ones by key so that each
 * continuing point keeps its impulses.
 */
#include "kinetra/dynamics/contact/generator/ktPolyContact.h"

#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"

ktPolyContact::ktPolyContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktPolyContact::evaluate(ktContactListener* listener) {
    // The earlier points must be saved before collidePolygons writes the new ones.
    ktManifold old = manifold;
    collidePolygons(manifold, static_cast<const ktPolygon*>(shape1), static_cast<const ktPolygon*>(shape2));
    updateMatchedPoints(*this, old, listener);
}

ktContact* createPolyContact(ktShape* shape1, ktShape* shape2) { return new ktPolyContact(shape1, shape2); }
