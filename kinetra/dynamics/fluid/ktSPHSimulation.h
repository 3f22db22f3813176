#pragma once

#include <vector>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKPoly6.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKSpiky.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKViscosity.h"

class ktFluidParticle;
class ktWorld;

// Advances a world's fluid particles once per step: density and pressure from the neighbours, symmetric
// pressure and viscosity forces, Verlet integration, relaxation of particles closer than half the
// smoothing radius, and the particles' broad-phase boxes. Neighbourhood comes from the broad phase.
// The particles are referenced, not owned.
class ktSPHSimulation {
public:
    explicit ktSPHSimulation(ktWorld* world_);
    virtual ~ktSPHSimulation() = default;
    ktSPHSimulation(const ktSPHSimulation&) = delete;
    ktSPHSimulation& operator=(const ktSPHSimulation&) = delete;

    // The id is the particle count truncated to 16 bits, so it may repeat after removals.
    virtual void addParticle(ktFluidParticle* p);
    // Ids are kept: other particles list their neighbours by id.
    virtual void removeParticle(ktFluidParticle* p);
    int particleCount() const { return static_cast<int>(particles.size()); }
    const std::vector<ktFluidParticle*>& getParticles() const { return particles; }
    virtual void clearForces();
    virtual void update(const ktVec2& gravity, const ktTimeStep& step);

    float smoothingRadius = 0.234375f;
    ktSKPoly6 poly6Kernel;
    ktSKSpiky spikyKernel;
    ktSKViscosity viscosityKernel;
    float viscosity = 0.002f;
    ktWorld* world = nullptr;
    std::vector<ktFluidParticle*> particles;

private:
    void computeDensities();
    void applyPairForces();
    void integrate(const ktVec2& gravity, const ktTimeStep& step);
    void relax();
    void moveProxies();
};
