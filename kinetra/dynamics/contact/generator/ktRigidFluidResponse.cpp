/*
 * Resolves a particle's collision with a rigid shape, then applies the particle's force to the
 * shape's body.
 */
#include "kinetra/dynamics/contact/generator/ktRigidFluidResponse.h"

#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/ktBody.h"

void respondToParticle(ktShape* rigid, ktFluidParticle* particle, const ktVec2& penetration, const ktVec2& normal) {
    // Coefficients multiply, so 0.5 and 0.5 give 0.25, and a zero on either side removes the
    // effect.
    float restitution = particle->restitution * rigid->restitution;
    float friction = particle->friction * rigid->friction;
    particle->applyCollision(penetration, normal, restitution, friction);
    rigid->body->applyParticleForce(particle);
}
