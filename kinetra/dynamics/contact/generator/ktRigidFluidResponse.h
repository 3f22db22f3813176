#pragma once

#include "kinetra/common/ktMath.h"

class ktShape;
class ktFluidParticle;

// What a rigid shape does to a particle it caught: moves the particle out with the product of the two
// materials and hands half of the particle's accumulated force to the rigid body.
void respondToParticle(ktShape* rigid, ktFluidParticle* particle, const ktVec2& penetration, const ktVec2& normal);
