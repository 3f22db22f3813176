#pragma once

#include <cstdint>
#include <limits>
#include <map>

#include "kinetra/collision/shapes/ktShape.h"

// One point of a smoothed-particle fluid. It lives in the broad phase like any shape but belongs to no
// body: it carries its own position and moves by Verlet integration, and its box is always
// position ± radius.
//
// The application creates and owns particles and keeps them alive while the world refers to them. Set
// position, previousPosition, radius and the mass (setMass), register the particle with the world
// (ktWorld::addFluidParticle) and only then give it a proxy (createProxy): neighbours are listed under
// the id that registration assigns.
class ktFluidParticle : public ktShape {
public:
    // Only the material and filter fields of the definition are used.
    explicit ktFluidParticle(const ktShapeDef& def = ktShapeDef());

    bool testPoint(const ktTransform& transform, const ktVec2& point) const override;
    ktSegmentCollide testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                 const ktSegment& segment, float maxLambda) const override;
    void computeAABB(ktAABB& box, const ktTransform& transform) const override;
    void computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const override;
    void updateSweepRadius(const ktVec2& center) override;
    void computeMass(ktMassData& massData) override;
    ktVec2 worldCenter() const override;
    ktVec2 support(const ktTransform& transform, const ktVec2& direction) const override;

    virtual void computePressure();
    // The force is left in place: the simulation clears every particle's force once per step.
    virtual void integrate(const ktTimeStep& step, const ktVec2& gravity);
    virtual void setMass(float m);
    virtual void addNeighbour(ktFluidParticle* other);
    virtual void removeNeighbour(const ktFluidParticle* other);
    virtual void addForce(const ktVec2& f);
    // Reflects the normal part of the last step's motion scaled by restitution, keeps the tangential part
    // reduced by friction, and moves the particle out by the penetration.
    virtual void applyCollision(const ktVec2& penetration, const ktVec2& normal, float restitution, float friction);

    ktVec2 velocity;
    ktVec2 position;
    ktVec2 previousPosition;
    float mass = std::numeric_limits<float>::quiet_NaN();
    float invMass = std::numeric_limits<float>::quiet_NaN();
    // The smoothed density of the fluid here; it hides the material density of the shape base.
    float density = std::numeric_limits<float>::quiet_NaN();
    ktVec2 force;
    float pressure = std::numeric_limits<float>::quiet_NaN();
    // Every particle in contact with this one, and this one itself, keyed by id.
    std::map<uint16_t, ktFluidParticle*> neighbours;
    float radius = std::numeric_limits<float>::quiet_NaN();
    uint16_t id = 0;
};
