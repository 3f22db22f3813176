/*
 * Keeps one fluid point moving by position-based steps and answers the shape interface for it. The
 * shape queries ignore the transforms they receive: the box comes from position and radius alone,
 * and point and segment tests report no contact. Motion is stored as the gap between position and
 * previousPosition, which integrate and applyCollision both rewrite.
 */
#include "kinetra/collision/shapes/ktFluidParticle.h"

namespace {

constexpr float velocityDamping = 0.01f;

void particleBox(ktAABB& box, const ktVec2& position, float radius) {
    ktVec2 extent(radius, radius);
    box.lower = position - extent;
    box.upper = position + extent;
}

}  // namespace

ktFluidParticle::ktFluidParticle(const ktShapeDef& def) : ktShape(def, ktShapeType::fluidParticle) {}

bool ktFluidParticle::testPoint(const ktTransform&, const ktVec2&) const { return false; }

ktSegmentCollide ktFluidParticle::testSegment(const ktTransform&, float&, ktVec2&, const ktSegment&, float) const {
    return ktSegmentCollide::miss;
}

void ktFluidParticle::computeAABB(ktAABB& box, const ktTransform&) const { particleBox(box, position, radius); }

void ktFluidParticle::computeSweptAABB(ktAABB& box, const ktTransform&, const ktTransform&) const {
    particleBox(box, position, radius);
}

void ktFluidParticle::updateSweepRadius(const ktVec2&) {}

void ktFluidParticle::computeMass(ktMassData&) {}

ktVec2 ktFluidParticle::worldCenter() const { return position; }

ktVec2 ktFluidParticle::support(const ktTransform&, const ktVec2&) const { return {0.0f, 0.0f}; }

void ktFluidParticle::computePressure() { pressure = (density - fluidRestDensity) * fluidStiffness; }

void ktFluidParticle::integrate(const ktTimeStep& step, const ktVec2& gravity) {
    ktVec2 a = force * invMass + gravity;
    a = a * (step.dt * step.dt);
    ktVec2 old = position;
    // The last displacement carries on at 99 percent: a particle that moved 0.1 with no force or
    // gravity moves 0.099 next. The old position is saved first because this line overwrites it.
    position += (position - previousPosition) * (1.0f - velocityDamping) + a;
    previousPosition = old;
    velocity = (position - previousPosition) * step.invDt;
}

void ktFluidParticle::setMass(float m) {
    mass = m;
    // A mass of zero or less gives invMass 0, so forces have no effect in integrate while gravity
    // still acts.
    invMass = m > 0.0f ? 1.0f / m : 0.0f;
}

void ktFluidParticle::addNeighbour(ktFluidParticle* other) { neighbours[other->id] = other; }

void ktFluidParticle::removeNeighbour(const ktFluidParticle* other) { neighbours.erase(other->id); }

void ktFluidParticle::addForce(const ktVec2& f) { force += f; }

// The motion v is read before the push-out, so the correction adds no speed. With v (1, -2),
// normal (0, 1), restitution 0.5 and friction 0.2, newV is (0.8, 1).
void ktFluidParticle::applyCollision(const ktVec2& penetration, const ktVec2& normal, float restitution,
                                     float friction) {
    ktVec2 tangent(normal.y, -normal.x);
    ktVec2 v = position - previousPosition;
    float vn = dot(v, normal);
    float vt = dot(v, tangent);
    ktVec2 newV = (-restitution * vn) * normal + ((1.0f - friction) * vt) * tangent;
    position -= penetration;
    previousPosition = position - newV;
}
