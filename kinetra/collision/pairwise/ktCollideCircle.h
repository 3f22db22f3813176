#pragma once

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktCircle;
class ktFluidParticle;
class ktPolygon;

// Both read the transforms of the shapes' bodies; touching counts as contact.
void collideCircles(ktManifold& manifold, const ktCircle* circle1, const ktCircle* circle2);
void collidePolygonAndCircle(ktManifold& manifold, const ktPolygon* polygon, const ktCircle* circle);

// The particle as a point: true when it lies inside the circle or on its rim, with the normal pointing
// out of the circle and the penetration (normal times a separation that is not positive) to subtract from
// the particle's position. Penetration and normal are left alone when there is no hit.
bool collideCircleParticle(const ktCircle* circle, const ktFluidParticle* particle, ktVec2& penetration,
                           ktVec2& normal);
