/*
 * Runs a particle fluid step as five passes whose order matters. Pair forces read the densities
 * and pressures of the first pass, integration consumes the forces, relaxation shifts the
 * integrated positions, and the proxies move last so that they follow the final positions. The
 * passes work on the shared particle list, and those dealing with pairs walk each particle's
 * neighbour map, which is keyed by id.
 */
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/ktWorld.h"

ktSPHSimulation::ktSPHSimulation(ktWorld* world_)
    : smoothingRadius(0.234375f),
      poly6Kernel(smoothingRadius),
      spikyKernel(smoothingRadius),
      viscosityKernel(smoothingRadius),
      viscosity(0.002f),
      world(world_) {}

void ktSPHSimulation::addParticle(ktFluidParticle* p) {
    p->id = static_cast<uint16_t>(particles.size());
    // The particle is its own neighbour, so computeDensities counts its own contribution even when
    // it has no others.
    p->neighbours[p->id] = p;
    particles.push_back(p);
}

void ktSPHSimulation::removeParticle(ktFluidParticle* p) {
    // std::remove closes the gaps in order and erase drops the tail; a particle that is not listed
    // changes nothing.
    particles.erase(std::remove(particles.begin(), particles.end(), p), particles.end());
}

void ktSPHSimulation::clearForces() {
    for (ktFluidParticle* p : particles) {
        p->force = ktVec2(0.0f, 0.0f);
    }
}

void ktSPHSimulation::update(const ktVec2& gravity, const ktTimeStep& step) {
    computeDensities();
    applyPairForces();
    integrate(gravity, step);
    relax();
    moveProxies();
}

void ktSPHSimulation::computeDensities() {
    for (ktFluidParticle* p : particles) {
        p->density = 0.0f;
        for (const auto& [id, q] : p->neighbours) {
            p->density += p->mass * poly6Kernel.value(p->position - q->position);
        }
        // Needs the finished sum, so it runs after the neighbour loop.
        p->computePressure();
    }
}

void ktSPHSimulation::applyPairForces() {
    for (size_t i = 0; i < particles.size(); ++i) {
        ktFluidParticle* p = particles[i];
        for (const auto& [id, q] : p->neighbours) {
            // Each pair acts once, from the particle that comes later; the own entry is skipped.
            if (!(q->id < i && q->density > floatEpsilon)) {
                continue;
            }
            ktVec2 d = p->position - q->position;

            // The test above keeps the divisor away from zero. Pressures 4 and 2 with mass 1 and
            // density 3 give s = 6 / 6 = 1.
            float s = (p->pressure + q->pressure) * q->mass / (q->density * 2.0f);
            ktVec2 f = s * spikyKernel.gradient(d);
            // The gradient points against d, from p towards q, so subtracting it pushes p away
            // when s is positive.
            p->force -= f;
            q->force += f;

            float v = q->mass * viscosityKernel.laplacian(d) * viscosity / q->density;
            // Pulls p towards q's velocity; the opposite share on q keeps the pair's total
            // momentum.
            f = v * (q->velocity - p->velocity);
            p->force += f;
            q->force -= f;
        }
    }
}

void ktSPHSimulation::integrate(const ktVec2& gravity, const ktTimeStep& step) {
    for (ktFluidParticle* p : particles) {
        p->integrate(step, gravity);
    }
}

void ktSPHSimulation::relax() {
    const float threshold = smoothingRadius * 0.5f;
    for (ktFluidParticle* p : particles) {
        for (const auto& [id, q] : p->neighbours) {
            ktVec2 d = q->position - p->position;
            float distSq = dot(d, d);
            if (!(distSq < threshold * threshold)) {
                continue;
            }
            // Position and previous position move together, so the Verlet velocity is unchanged.
            if (distSq > floatEpsilon) {
                float dist = std::sqrt(distSq);
                // Each particle takes half the gap. With threshold 0.12 and dist 0.06 the factor
                // is -0.5, so o is 0.03 long against d and the two end 0.12 apart.
                ktVec2 o = d * ((dist - threshold) * 0.5f / dist);
                q->position -= o;
                q->previousPosition -= o;
                p->position += o;
                p->previousPosition += o;
            } else {
                // Coincident particles have no direction between them; part them vertically.
                float e = threshold * 0.5f;
                // The particle's own entry also has distance zero and lands here; q is then p, and
                // the two shifts cancel.
                q->position.y -= e;
                q->previousPosition.y -= e;
                p->position.y += e;
                p->previousPosition.y += e;
            }
        }
    }
}

void ktSPHSimulation::moveProxies() {
    const ktTransform ignored;
    for (ktFluidParticle* p : particles) {
        p->synchronize(world->broadPhase.get(), ignored, ignored);
    }
}
