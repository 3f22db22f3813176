#include "kinetra/ktWorld.h"

#include "kinetra/world/ktWorldDeferral.h"

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/pairwise/ktTimeOfImpact.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactManager.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "kinetra/dynamics/forces/ktForceRegistry.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/world/ktCallbackGuard.h"
#include "kinetra/world/ktImpactTime.h"

// The step in its phases: collide, forces, solve, continuous pass, deferred work.

namespace {

bool staticOrAsleep(const ktBody* body) { return body->isStatic || body->isSleeping(); }

// A contact the sub-step cannot resolve (a body of zero mass but some inertia driven into a static
// one only spins faster) is chosen again and again, each time a little later, and the pass would
// practically never end. Sound steps need one or two events per contact; past this many the rest of
// the contact's step is left to the regular solve, as for impacts beyond the end of the step. Counted
// per contact, so that one such contact cannot take the events of every other.
constexpr int maxImpactEventsPerContact = 32;

// Holds the world locked for one step and unlocks it however the step ends, so that a step that
// throws (a full pair pool, a throwing listener) leaves a world that takes changes and steps again.
class StepLock {
public:
    explicit StepLock(bool& flag) : locked(flag) { locked = true; }
    ~StepLock() { locked = false; }
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;

private:
    bool& locked;
};

}  // namespace

void ktWorld::step(float dt, int velocityIterations, int positionIterations) {
    // A step started from a listener would rebuild the islands the running step is solving.
    if (locked) {
        return;
    }
    ktTimeStep step;
    step.dt = dt;
    step.invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = previousInvDt * dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.warmStarting = warmStarting;

    // What listeners give to defer runs once this has returned and the world is unlocked.
    deferringCallbacks([&] {
        StepLock lock(locked);
        if (solverMode == ktSolverMode::fast) {
            contactManager->collideInParallel(fastThreadPool());
        } else {
            contactManager->collide();
        }
        forceRegistry->evaluate();
        if (dt > 0.0f) {
            solve(step);
        }
        if (continuousPhysics && dt > 0.0f) {
            solveTimeOfImpact(step);
        }
        previousInvDt = step.invDt;
        refilterPending();
    });
}

void ktWorld::solve(const ktTimeStep& step) {
    prepareIsland(contactCount, jointCount);
    island->useSolver(solverMode, solverThreads);
    beginMarking();

    const uint32_t notSeeds = ktBody::islandFlag | ktBody::sleepFlag | ktBody::frozenFlag;
    for (ktBody* seed = bodyList; seed != nullptr; seed = seed->next) {
        if ((seed->flags & notSeeds) != 0 || seed->isStatic) {
            continue;
        }
        island->clear();
        islandBodies[0] = seed;
        seed->flags |= ktBody::islandFlag;
        buildIsland(false, 0.0f);

        island->solve(step, gravity, allowSleep);
        clearIslandLinkMarks();
        for (int k = 0; k < island->bodyCount; ++k) {
            ktBody* b = island->bodies[static_cast<size_t>(k)];
            if (b->isStatic) {
                b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
            }
        }
    }

    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
        if (b->isStatic) {
            continue;
        }
        if (!b->updateShapeProxies() && boundaryListener != nullptr) {
            kinetra::detail::callUser([&] { boundaryListener->violation(b); });
        }
    }

    if (fluidSimulation) {
        fluidSimulation->update(gravity, step);
        // The rigid bodies take the forces this update accumulated, so they are cleared only afterwards.
        for (const auto& [key, contact] : fluidContacts) {
            contact->update(nullptr);
        }
        fluidSimulation->clearForces();
    }

    broadPhase->commit();
    endMarking();
}

void ktWorld::solveTimeOfImpact(const ktTimeStep& step) {
    prepareIsland(maxToiContactsPerIsland, maxToiJointsPerIsland);
    beginMarking();
    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        b->sweep.startTime = 0.0f;
    }
    // Contacts that become candidates during the pass are new ones, which start at zero.
    for (ktContact* c = continuousCandidates.first(); c != nullptr; c = c->nextCandidate) {
        c->impactEvents = 0;
    }

    const float completeToi = 1.0f - 100.0f * floatEpsilon;
    for (;;) {
        ktContact* minContact = nullptr;
        float minToi = 1.0f;
        for (ktContact* c = continuousCandidates.first(); c != nullptr; c = c->nextCandidate) {
            if (c->impactEvents >= maxImpactEventsPerContact) {
                continue;
            }
            float toi = 1.0f;
            if ((c->flags & ktContact::toiFlag) != 0) {
                toi = c->toi;
            } else {
                ktBody* b1 = c->shape1->body;
                ktBody* b2 = c->shape2->body;
                if (staticOrAsleep(b1) && staticOrAsleep(b2)) {
                    continue;
                }
                float t0 = b1->sweep.startTime;
                if (b1->sweep.startTime < b2->sweep.startTime) {
                    t0 = b2->sweep.startTime;
                    b1->sweep.advance(t0);
                } else if (b2->sweep.startTime < b1->sweep.startTime) {
                    t0 = b1->sweep.startTime;
                    b2->sweep.advance(t0);
                }
                toi = kinetra::detail::impactFraction(timeOfImpact(c->shape1, b1->sweep, c->shape2, b2->sweep), t0);
                c->setToi(toi);
                c->flags |= ktContact::toiFlag;
            }
            if (toi > floatEpsilon && toi < minToi) {
                minContact = c;
                minToi = toi;
            }
        }
        if (minContact == nullptr || minToi > completeToi) {
            break;
        }
        ++minContact->impactEvents;

        ktBody* b1 = minContact->shape1->body;
        ktBody* b2 = minContact->shape2->body;
        b1->advanceTo(minToi);
        b2->advanceTo(minToi);
        minContact->update(notifiedContactListener());
        minContact->flags &= ~static_cast<uint32_t>(ktContact::toiFlag);
        if (minContact->manifoldCount == 0) {
            continue;
        }

        island->clear();
        ktBody* seed = b1->isStatic ? b2 : b1;
        islandBodies[0] = seed;
        seed->flags |= ktBody::islandFlag;
        buildIsland(true, minToi);

        ktTimeStep subStep;
        subStep.dt = (1.0f - minToi) * step.dt;
        subStep.invDt = 1.0f / subStep.dt;
        subStep.dtRatio = 0.0f;
        subStep.velocityIterations = step.velocityIterations;
        subStep.positionIterations = step.positionIterations;
        subStep.warmStarting = false;
        island->solveTimeOfImpact(subStep);

        // Marks of the island's contacts are cleared first: a body frozen below destroys its contacts.
        clearIslandLinkMarks();
        for (int k = 0; k < island->bodyCount; ++k) {
            ktBody* b = island->bodies[static_cast<size_t>(k)];
            b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
            if (b->isSleeping() || b->isFrozen() || b->isStatic) {
                continue;
            }
            if (!b->updateShapeProxies() && boundaryListener != nullptr) {
                kinetra::detail::callUser([&] { boundaryListener->violation(b); });
            }
            // Their impacts must be recomputed from the moved body.
            for (ktContactEdge* edge = b->contactList; edge != nullptr; edge = edge->next) {
                edge->contact->flags &= ~static_cast<uint32_t>(ktContact::toiFlag);
            }
        }
        broadPhase->commit();
    }

    // Only candidates take impact times: a contact leaves the candidates during the pass only in its
    // own update as the chosen contact, whose mark is cleared right after.
    for (ktContact* c = continuousCandidates.first(); c != nullptr; c = c->nextCandidate) {
        c->flags &= ~static_cast<uint32_t>(ktContact::toiFlag);
    }
    endMarking();
}
