/*
 * Implements the solid disc: it copies its geometry from a definition, then answers point,
 * segment, box, mass and support queries. Point and segment tests, boxes and mass use the full
 * radius, whereas the support point and sweep radius describe the core that is smaller by toiSlop.
 * Both box methods also store their result in the shape.
 */
#include "kinetra/collision/shapes/ktCircle.h"

#include <cmath>

#include "kinetra/dynamics/ktBody.h"

namespace {
constexpr float pi = 3.14159265f;

// The buoyancy force reads a circle's most recent box from these fields.
void rememberBox(const ktShape& shape, const ktAABB& box) {
    // The box methods are const, so these fields have to be mutable in ktShape.
    shape.maxX = box.upper.x;
    shape.minX = box.lower.x;
    shape.maxY = box.upper.y;
    shape.minY = box.lower.y;
}
}  // namespace

ktCircleDef::ktCircleDef(float density_, float radius_) : radius(radius_) {
    type = ktShapeType::circle;
    density = density_;
}

ktCircle::ktCircle(const ktShapeDef& def) : ktShape(def, ktShapeType::circle) {
    // A definition that claims to be a circle but is not one fails here (std::bad_cast).
    const auto& circleDef = dynamic_cast<const ktCircleDef&>(def);
    localPosition = circleDef.localPosition;
    radius = circleDef.radius;
    area = pi * radius * radius;
}

bool ktCircle::testPoint(const ktTransform& transform, const ktVec2& point) const {
    ktVec2 d = point - mul(transform, localPosition);
    return dot(d, d) <= radius * radius;
}

// Solves for the first crossing of the segment with the circle. Radius 1 at the origin and a
// segment from (-3, 0) to (1, 0) give b = 8, k = -12, rr = 16 and sigma = 16, so a = 8 and lambda
// = 0.5. A miss leaves lambda and normal unchanged; a start inside sets only lambda.
ktSegmentCollide ktCircle::testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                       const ktSegment& segment, float maxLambda) const {
    ktVec2 s = segment.start - mul(transform, localPosition);
    float b = dot(s, s) - radius * radius;
    if (b < 0.0f) {
        lambda = 0.0f;
        return ktSegmentCollide::startsInside;
    }
    ktVec2 r = segment.end - segment.start;
    float k = dot(s, r);
    float rr = dot(r, r);
    float sigma = k * k - rr * b;
    // Far out the squares overflow and sigma becomes NaN, which passes every comparison.
    if (!std::isfinite(sigma) || sigma < 0.0f || rr < floatEpsilon) {
        return ktSegmentCollide::miss;
    }
    float a = -(k + std::sqrt(sigma));
    // a is still scaled by rr here, so the range is checked before dividing.
    if (!std::isfinite(a) || a < 0.0f || a > maxLambda * rr) {
        return ktSegmentCollide::miss;
    }
    a /= rr;
    lambda = a;
    normal = s + a * r;
    normal.normalize();
    return ktSegmentCollide::hit;
}

void ktCircle::computeAABB(ktAABB& box, const ktTransform& transform) const {
    ktVec2 c = mul(transform, localPosition);
    ktVec2 extent(radius, radius);
    box.lower = c - extent;
    box.upper = c + extent;
    rememberBox(*this, box);
}

void ktCircle::computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const {
    ktVec2 c1 = mul(transform1, localPosition);
    ktVec2 c2 = mul(transform2, localPosition);
    ktVec2 extent(radius, radius);
    box.lower = ktMin(c1, c2) - extent;
    box.upper = ktMax(c1, c2) + extent;
    rememberBox(*this, box);
}

void ktCircle::updateSweepRadius(const ktVec2& center) {
    // Farthest reach of the core from center, which timeOfImpact multiplies by the rotation; it
    // goes stale if center, radius or localPosition changes.
    sweepRadius = length(localPosition - center) + radius - toiSlop;
}

void ktCircle::computeMass(ktMassData& massData) {
    massData.mass = density * pi * (radius * radius);
    massData.center = localPosition;
    // Inertia is about the body's origin, not the disc's centre: mass 2, radius 1 and offset 3
    // give 2 * (0.5 + 9) = 19.
    massData.inertia = massData.mass * (0.5f * (radius * radius) + lengthSquared(localPosition));
}

ktVec2 ktCircle::worldCenter() const { return mul(body->transform, localPosition); }

// The farthest point of the core circle, which continuous collision shrinks by toiSlop.
ktVec2 ktCircle::support(const ktTransform& transform, const ktVec2& direction) const {
    ktVec2 u = direction;
    u.normalize();
    return mul(transform, localPosition) + (radius - toiSlop) * u;
}
