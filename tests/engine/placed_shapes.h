#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "geometry_helpers.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"

// A shape on a body of its own, without a world: the collision routines only read the body's transform
// (and the contact reports its velocities).
template <typename Shape>
struct Placed {
    ktBody body;
    Shape shape;

    Placed(const ktShapeDef& def, ktVec2 position, float angle = 0.0f)
        : body(ktBodyDef(position, angle), nullptr), shape(def) {
        shape.body = &body;
        shape.updateSweepRadius(body.localCenter());
    }

    // The centre of mass is the body origin, so the sweep follows the transform.
    void moveTo(ktVec2 position, float angle = 0.0f) {
        body.transform.set(position, angle);
        body.sweep.center = position;
        body.sweep.angle = angle;
    }
};

using PlacedCircle = Placed<ktCircle>;
using PlacedPolygon = Placed<ktPolygon>;

inline ktCircleDef circleDef(float radius, ktVec2 localPosition = {}) {
    ktCircleDef def(1.0f, radius);
    def.localPosition = localPosition;
    return def;
}

inline ktPolyDef boxDef(float halfWidth, float halfHeight) {
    ktPolyDef def(1.0f, {});
    def.setAsBox(halfWidth, halfHeight);
    return def;
}

// Counter-clockwise points on a random ellipse; some draws are rejected, so callers go through
// randomPolygonDef.
inline std::vector<ktVec2> randomConvexVertices(std::mt19937& rng) {
    int count = std::uniform_int_distribution<int>(3, 8)(rng);
    std::vector<float> angles;
    for (int i = 0; i < count; ++i) {
        angles.push_back(uniform(rng, 0.0f, 6.2831853f));
    }
    std::sort(angles.begin(), angles.end());
    float rx = uniform(rng, 0.3f, 2.0f);
    float ry = uniform(rng, 0.3f, 2.0f);
    std::vector<ktVec2> vertices;
    for (float a : angles) {
        vertices.push_back({rx * std::cos(a), ry * std::sin(a)});
    }
    return vertices;
}

// Moving the edges of a thin polygon or a short edge inwards by the skin can fold the core over.
inline bool hasConvexCore(const ktPolygon& polygon) {
    const std::vector<ktVec2>& core = polygon.coreVertices;
    for (size_t i = 0; i < core.size(); ++i) {
        ktVec2 e1 = core[(i + 1) % core.size()] - core[i];
        ktVec2 e2 = core[(i + 2) % core.size()] - core[(i + 1) % core.size()];
        if (cross(e1, e2) <= 1e-4f) {
            return false;
        }
    }
    return true;
}

// A polygon that passes validation and whose core is convex too.
inline ktPolyDef randomPolygonDef(std::mt19937& rng) {
    for (;;) {
        ktPolyDef def(1.0f, randomConvexVertices(rng));
        try {
            ktPolygon probe(def);
            if (hasConvexCore(probe)) {
                return def;
            }
        } catch (const std::runtime_error&) {
            // Too skinny or nearly parallel edges: draw again.
        }
    }
}

inline std::vector<ktVec2> worldCore(const ktPolygon& polygon, const ktTransform& xf) {
    std::vector<ktVec2> points;
    for (const ktVec2& v : polygon.coreVertices) {
        points.push_back(mul(xf, v));
    }
    return points;
}

inline std::vector<ktVec2> worldOutline(const ktPolygon& polygon, const ktTransform& xf) {
    std::vector<ktVec2> points;
    for (const ktVec2& v : polygon.vertices) {
        points.push_back(mul(xf, v));
    }
    return points;
}
