#pragma once

#include <cmath>
#include <cstdint>

#include "kinetra/common/ktMath.h"

struct ktAABB {
    ktVec2 lower;
    ktVec2 upper;

    // Non-negative extents and every coordinate finite.
    bool isValid() const {
        ktVec2 d = upper - lower;
        return d.x >= 0.0f && d.y >= 0.0f && std::isfinite(lower.x) && std::isfinite(lower.y) &&
               std::isfinite(upper.x) && std::isfinite(upper.y);
    }
};

struct ktOBB {
    ktMat2x2 rotation;
    ktVec2 center;
    ktVec2 extents;
};

struct ktSegment {
    ktVec2 start;
    ktVec2 end;
};

// Which features produced a contact point. Points are matched across steps by `key`, which is the
// storage of `referenceEdge` itself, so two points on one reference edge share a key.
struct ktContactID {
    union {
        int32_t referenceEdge = 0;
        int32_t key;
    };
    int32_t incidentEdge = 0;
    int32_t incidentVertex = 0;
    int32_t flipped = 0;

    ktContactID() = default;
    ktContactID(int32_t reference, int32_t edge, int32_t vertex, int32_t flip)
        : referenceEdge(reference), incidentEdge(edge), incidentVertex(vertex), flipped(flip) {}
};

struct ktManifoldPoint {
    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    ktContactID id;
};

struct ktManifold {
    ktManifoldPoint points[2];
    ktVec2 normal;
    int pointCount = 0;
};

struct ktMassData {
    float mass = 0.0f;
    ktVec2 center;
    float inertia = 0.0f;  // about the body origin, not about `center`
};

struct ktClipVertex {
    ktVec2 point;
    ktContactID id;
};
