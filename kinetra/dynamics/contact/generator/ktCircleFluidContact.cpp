/*
 * Tests a circle against a fluid particle and, when they overlap, has respondToParticle act on
 * both at once. The listener is ignored, so evaluation reports no contact points.
 */
#include "kinetra/dynamics/contact/generator/ktCircleFluidContact.h"

#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/contact/generator/ktRigidFluidResponse.h"

ktCircleFluidContact::ktCircleFluidContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktCircleFluidContact::evaluate(ktContactListener*) {
    auto* particle = static_cast<ktFluidParticle*>(shape2);
    ktVec2 penetration;
    ktVec2 normal;
    // The test fills penetration and normal, which are used only when it returns true.
    if (collideCircleParticle(static_cast<const ktCircle*>(shape1), particle, penetration, normal)) {
        respondToParticle(shape1, particle, penetration, normal);
    }
}

ktContact* createCircleFluidContact(ktShape* shape1, ktShape* shape2) {
    return new ktCircleFluidContact(shape1, shape2);
}
