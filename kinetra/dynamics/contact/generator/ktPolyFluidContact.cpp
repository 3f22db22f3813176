/*
 * Tests a polygon against a fluid particle and, when they overlap, passes the penetration and
 * normal to respondToParticle. The listener is ignored, so evaluation reports no contact points.
 */
#include "kinetra/dynamics/contact/generator/ktPolyFluidContact.h"

#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/generator/ktRigidFluidResponse.h"

ktPolyFluidContact::ktPolyFluidContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktPolyFluidContact::evaluate(ktContactListener*) {
    auto* particle = static_cast<ktFluidParticle*>(shape2);
    ktVec2 penetration;
    ktVec2 normal;
    // Without an overlap, neither the particle nor the body is changed.
    if (collidePolyParticle(static_cast<const ktPolygon*>(shape1), particle, penetration, normal)) {
        respondToParticle(shape1, particle, penetration, normal);
    }
}

ktContact* createPolyFluidContact(ktShape* shape1, ktShape* shape2) {
    return new ktPolyFluidContact(shape1, shape2);
}
