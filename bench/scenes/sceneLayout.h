#pragma once

#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

// An engine-neutral description of a benchmark scene, so that kinetra and a peer engine build exactly the
// same bodies in the same order. Every body carries one shape in its own frame.
struct SceneShape {
    bool isCircle = false;
    float radius = 0.0f;            // circles
    std::vector<ktVec2> vertices;  // polygons, counter-clockwise
    float density = 0.0f;          // 0: the body is static
    float friction = 0.0f;
};

struct SceneBody {
    ktVec2 position;
    float angle = 0.0f;
    SceneShape shape;
    bool isStatic() const { return shape.density == 0.0f; }
};

struct SceneLayout {
    ktAABB bounds;
    ktVec2 gravity{0.0f, -10.0f};
    std::vector<SceneBody> bodies;  // statics first, then the moving bodies
};

// The friction the engine comparison uses for every shape.
inline constexpr float peerFriction = 0.6f;

// A 20-row pyramid of unit boxes (210 bodies) on a static ground; boxes of one row start 0.05 apart.
SceneLayout pyramidLayout(float friction);

// 500 circles of radius 0.5 on a grid (odd rows shifted) above a static open box.
SceneLayout circleBoxLayout(float friction);

// shapeCount shapes: 27 static (ground, two walls, three rows of pegs) and random circles, boxes,
// triangles, pentagons and hexagons poured from a grid over the pegs; the random sequence is fixed.
inline constexpr int mixedShapeCount = 1000;
inline constexpr int mixedStaticCount = 27;
SceneLayout mixedLayout(int shapeCount, float friction);

// pileBodies circles, boxes and pentagons on a grid in a static box 200 wide, falling into a pile.
inline constexpr int pileBodies = 10000;
SceneLayout pileLayout();
