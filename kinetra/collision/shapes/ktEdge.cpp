#include "kinetra/collision/shapes/ktEdge.h"

#include <cmath>

namespace {
// Slack on the parallel test and on the ends of the edge, relative to its length.
constexpr float segmentTolerance = 100.0f * floatEpsilon;
}  // namespace

ktEdgeDef::ktEdgeDef() { type = ktShapeType::edge; }

ktEdge::ktEdge(const ktVec2& startPoint, const ktVec2& endPoint, const ktShapeDef& def)
    : ktShape(def, ktShapeType::edge) {
    vertex1 = startPoint;
    vertex2 = endPoint;
    direction = endPoint - startPoint;
    length = direction.normalize();
    normal = ktVec2(direction.y, -direction.x);
    // The core lies toiSlop behind the edge and is shortened by toiSlop at both ends until a neighbour
    // moves its ends to the shared corner.
    coreVertex1 = startPoint + toiSlop * (direction - normal);
    coreVertex2 = endPoint - toiSlop * (direction + normal);
    cornerDir1 = normal;
    cornerDir2 = -normal;
}

// A segment has no inside.
bool ktEdge::testPoint(const ktTransform&, const ktVec2&) const { return false; }

ktSegmentCollide ktEdge::testSegment(const ktTransform& transform, float& lambda, ktVec2& normalOut,
                                     const ktSegment& segment, float maxLambda) const {
    ktVec2 p1 = mul(transform, vertex1);
    ktVec2 p2 = mul(transform, vertex2);
    ktVec2 e = p2 - p1;
    ktVec2 n(e.y, -e.x);
    ktVec2 r = segment.end - segment.start;

    // Parallel, or coming from behind the edge.
    float denominator = -dot(r, n);
    if (denominator <= segmentTolerance) {
        return ktSegmentCollide::miss;
    }

    ktVec2 b = segment.start - p1;
    float a = dot(b, n);
    // Far out the products overflow; a NaN would pass every comparison.
    if (!std::isfinite(a) || !std::isfinite(denominator) || a < 0.0f || a > maxLambda * denominator) {
        return ktSegmentCollide::miss;
    }

    // Where along the edge the crossing lies, scaled by denominator.
    float mu = r.y * b.x - r.x * b.y;
    if (!std::isfinite(mu) || mu < -segmentTolerance * denominator || mu > (1.0f + segmentTolerance) * denominator) {
        return ktSegmentCollide::miss;
    }

    lambda = a / denominator;
    n.normalize();
    normalOut = n;
    return ktSegmentCollide::hit;
}

void ktEdge::computeAABB(ktAABB& box, const ktTransform& transform) const {
    ktVec2 v1 = mul(transform, vertex1);
    ktVec2 v2 = mul(transform, vertex2);
    box.lower = ktMin(v1, v2);
    box.upper = ktMax(v1, v2);
}

void ktEdge::computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const {
    ktVec2 a1 = mul(transform1, vertex1);
    ktVec2 b1 = mul(transform1, vertex2);
    ktVec2 a2 = mul(transform2, vertex1);
    ktVec2 b2 = mul(transform2, vertex2);
    box.lower = ktMin(ktMin(a1, b1), ktMin(a2, b2));
    box.upper = ktMax(ktMax(a1, b1), ktMax(a2, b2));
}

void ktEdge::updateSweepRadius(const ktVec2& center) {
    sweepRadius = std::sqrt(ktMax(lengthSquared(coreVertex1 - center), lengthSquared(coreVertex2 - center)));
}

void ktEdge::computeMass(ktMassData& massData) {
    massData.mass = 0.0f;
    massData.center = vertex1;
    massData.inertia = 0.0f;
}

// No caller needs an edge's centre.
ktVec2 ktEdge::worldCenter() const { return ktVec2(); }

ktVec2 ktEdge::support(const ktTransform& transform, const ktVec2& d) const {
    ktVec2 v1 = mul(transform, coreVertex1);
    ktVec2 v2 = mul(transform, coreVertex2);
    return dot(v1, d) > dot(v2, d) ? v1 : v2;
}

float ktEdge::computeSubmergedArea(const ktVec2& planeNormal, float offset, const ktTransform& transform,
                                   ktVec2& centroid) const {
    ktVec2 p = offset * planeNormal;
    ktVec2 a = mul(transform, vertex1);
    ktVec2 b = mul(transform, vertex2);
    float da = dot(planeNormal, a) - offset;
    float db = dot(planeNormal, b) - offset;
    if (da > 0.0f && db > 0.0f) {
        return 0.0f;
    }
    // An end above the plane is replaced by the point where the edge crosses it.
    if (da > 0.0f) {
        a = (-db / (da - db)) * a + (da / (da - db)) * b;
    } else if (db > 0.0f) {
        b = (-db / (da - db)) * a + (da / (da - db)) * b;
    }
    centroid = 0.33333334f * (p + a + b);
    return 0.5f * cross(a - p, b - p);
}

void ktEdge::setPrevEdge(ktEdge* edge, const ktVec2& core, const ktVec2& cornerDir, bool convex) {
    prevEdge = edge;
    coreVertex1 = core;
    cornerDir1 = cornerDir;
    cornerConvex1 = convex;
}

void ktEdge::setNextEdge(ktEdge* edge, const ktVec2& core, const ktVec2& cornerDir, bool convex) {
    nextEdge = edge;
    coreVertex2 = core;
    cornerDir2 = cornerDir;
    cornerConvex2 = convex;
}
