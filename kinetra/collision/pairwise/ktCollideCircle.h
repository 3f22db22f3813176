#pragma once

#include "kinetra/collision/ktCollision.h"

class ktCircle;
class ktPolygon;

// Both read the transforms of the shapes' bodies; touching counts as contact.
void collideCircles(ktManifold& manifold, const ktCircle* circle1, const ktCircle* circle2);
void collidePolygonAndCircle(ktManifold& manifold, const ktPolygon* polygon, const ktCircle* circle);
