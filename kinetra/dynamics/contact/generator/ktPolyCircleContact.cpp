/*
 * Runs the polygon against circle test and passes both manifolds to updateMatchedPoints, so
 * impulses survive only while the point's key stays the same.
 */
#include "kinetra/dynamics/contact/generator/ktPolyCircleContact.h"

#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"

ktPolyCircleContact::ktPolyCircleContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktPolyCircleContact::evaluate(ktContactListener* listener) {
    // Copied before the test writes to manifold, since the matching needs the earlier keys and
    // impulses.
    ktManifold old = manifold;
    collidePolygonAndCircle(manifold, static_cast<const ktPolygon*>(shape1), static_cast<const ktCircle*>(shape2));
    updateMatchedPoints(*this, old, listener);
}

ktContact* createPolyCircleContact(ktShape* shape1, ktShape* shape2) {
    return new ktPolyCircleContact(shape1, shape2);
}
