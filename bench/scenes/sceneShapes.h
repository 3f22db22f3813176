#pragma once

#include "bench/scenes/sceneLayout.h"

SceneShape circleShape(float density, float radius, float friction);
// Centred on the body's origin.
SceneShape boxShape(float density, float halfWidth, float halfHeight, float friction);
// Counter-clockwise, vertex 0 on the +x axis.
SceneShape regularPolygonShape(float density, int sides, float radius, float friction);
