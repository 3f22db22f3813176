#pragma once

#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/common/ktMath.h"

class ktBody;
class ktShapeDef;
class ktWorld;

// A body with one shape and no mass: static.
ktBody* addStatic(ktWorld& world, ktVec2 position, float angle, const ktShapeDef& shape);

// A body with one shape and its mass from it. allowFreeze is cleared: left set it would also mark the
// body as a bullet with fixed rotation.
ktBody* addDynamic(ktWorld& world, ktVec2 position, float angle, const ktShapeDef& shape);

ktPolyDef boxDef(float density, float halfWidth, float halfHeight);

// Counter-clockwise, vertex 0 on the +x axis.
ktPolyDef regularPolygonDef(float density, int sides, float radius);
