/*
 * Advances a group of connected bodies by one step, either as a full solve or as a shorter
 * time-of-impact sub-step. The add methods fill three arrays whose counts mark the live entries,
 * and the passes then work on those entries in place. A full solve turns forces into velocities,
 * lets the contact and joint constraints correct them, moves the bodies, reports the impulses and
 * finally decides on sleep. Both entry points share one contact solver, rebuilt from the current
 * contacts whenever the constraints have to be solved.
 */
#include "kinetra/dynamics/ktIsland.h"

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/dynamics/solver/ktFastSolver.h"

namespace {

// The vector's size can exceed the capacity in force, since a smaller request leaves it alone. A
// capacity must not be negative: the cast would turn it into an enormous size.
template <typename T>
void ensureSize(std::vector<T>& storage, int capacity) {
    if (storage.size() < static_cast<size_t>(capacity)) {
        storage.resize(static_cast<size_t>(capacity));
    }
}

// Tests against the capacity in force rather than storage.size(), which may still be larger from
// an earlier, bigger use.
template <typename T>
bool append(std::vector<T>& storage, int& count, int capacity, T item) {
    if (count >= capacity) {
        return false;
    }
    storage[static_cast<size_t>(count++)] = item;
    return true;
}

}  // namespace

ktIsland::ktIsland(int bodyCapacity_, int contactCapacity_, int jointCapacity_, ktContactListener* listener_)
    : listener(listener_) {
    setCapacities(bodyCapacity_, contactCapacity_, jointCapacity_);
}

// Defined here because the header only forward-declares ktFastSolver, and destroying the
// unique_ptr needs the complete type.
ktIsland::~ktIsland() = default;

// The fast solver is created on first request and survives a switch back to exact mode, where the
// thread count is ignored.
void ktIsland::useSolver(ktSolverMode mode, int threads) {
    solverMode = mode;
    if (mode == ktSolverMode::fast) {
        if (!fastSolver) {
            fastSolver = std::make_unique<ktFastSolver>();
        }
        fastSolver->setThreadCount(threads);
    }
}

void ktIsland::setCapacities(int bodyCapacity_, int contactCapacity_, int jointCapacity_) {
    bodyCapacity = bodyCapacity_;
    contactCapacity = contactCapacity_;
    jointCapacity = jointCapacity_;
    ensureSize(bodies, bodyCapacity);
    ensureSize(contacts, contactCapacity);
    ensureSize(joints, jointCapacity);
    // When reached from the constructor, this runs ktIsland's own clear even if a derived class
    // overrides it.
    clear();
}

// Only the counts are reset. Old pointers stay in the vectors, so loops must stop at the counts,
// never at size().
void ktIsland::clear() {
    bodyCount = 0;
    contactCount = 0;
    jointCount = 0;
}

bool ktIsland::addBody(ktBody* body) {
    // Checked before append does the same, so that a rejected body keeps its previous islandIndex.
    if (bodyCount >= bodyCapacity) {
        return false;
    }
    // Must precede append, which increments bodyCount: the index has to equal the slot the body is
    // about to take.
    body->islandIndex = bodyCount;
    return append(bodies, bodyCount, bodyCapacity, body);
}

bool ktIsland::addContact(ktContact* contact) { return append(contacts, contactCount, contactCapacity, contact); }

bool ktIsland::addJoint(ktJoint* joint) { return append(joints, jointCount, jointCapacity, joint); }

void ktIsland::buildContactSolver(const ktTimeStep& step) {
    if (contactSolver) {
        contactSolver->reset(step, contacts.data(), contactCount);
    } else {
        contactSolver = std::make_unique<ktContactSolver>(step, contacts.data(), contactCount);
    }
}

void ktIsland::solve(const ktTimeStep& step, ktVec2 gravity, bool allowSleep) {
    for (int k = 0; k < bodyCount; ++k) {
        ktBody* b = bodies[static_cast<size_t>(k)];
        if (b->isStatic) {
            continue;
        }
        // Gravity is an acceleration, so it is added without the inverse mass that scales the
        // force.
        b->linearVelocity += step.dt * (gravity + b->inverseMass * b->force);
        b->angularVelocity += step.dt * b->inverseInertia * b->torque;
        b->force = ktVec2(0.0f, 0.0f);
        b->torque = 0.0f;
        // The clamp stops strong damping from reversing the motion: with dt 0.1 and damping 20 the
        // raw factor is -1, which becomes 0 and halts the body.
        b->linearVelocity *= ktClamp(1.0f - step.dt * b->linearDamping, 0.0f, 1.0f);
        b->angularVelocity *= ktClamp(1.0f - step.dt * b->angularDamping, 0.0f, 1.0f);
        // Scales the whole vector so the direction survives. The limit applies before the
        // constraints are solved and is not checked again afterwards.
        if (lengthSquared(b->linearVelocity) > maxLinearVelocitySquared) {
            b->linearVelocity.normalize();
            b->linearVelocity *= maxLinearVelocity;
        }
        if (b->angularVelocity * b->angularVelocity > maxAngularVelocitySquared) {
            b->angularVelocity = b->angularVelocity >= 0.0f ? maxAngularVelocity : -maxAngularVelocity;
        }
    }

    if (contactCount == 0 && jointCount == 0) {
        // A lone body (the common island of a scattered scene): the passes would have nothing to do.
        integratePositions(step.dt);
    } else {
        // Needed in both modes, because report reads this solver's constraints afterwards.
        buildContactSolver(step);
        if (solverMode == ktSolverMode::fast) {
            fastSolver->solve(*this, step);
        } else {
            solveSequentially(step);
        }
        report(contactSolver->constraints);
    }

    if (allowSleep) {
        updateSleep(step.dt);
    }
}

void ktIsland::solveSequentially(const ktTimeStep& step) {
    contactSolver->warmStart(step);
    for (int k = 0; k < jointCount; ++k) {
        prepareJoint(*joints[static_cast<size_t>(k)], step);
    }

    // Contacts come last in each iteration, so where they conflict with a joint, the contact
    // correction is the later one.
    for (int iteration = 0; iteration < step.velocityIterations; ++iteration) {
        for (int k = 0; k < jointCount; ++k) {
            joints[static_cast<size_t>(k)]->solveVelocityPass(step);
        }
        contactSolver->solveVelocityPass();
    }
    contactSolver->storeImpulses();

    integratePositions(step.dt);

    for (int iteration = 0; iteration < step.positionIterations; ++iteration) {
        bool contactsOkay = contactSolver->solvePositionPass(contactBaumgarte);
        bool jointsOkay = true;
        for (int k = 0; k < jointCount; ++k) {
            // Run before the results are combined, so one unsatisfied joint does not short-circuit
            // the passes of those after it.
            bool jointOkay = joints[static_cast<size_t>(k)]->solvePositionPass(contactBaumgarte);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay) {
            break;
        }
    }
}

// Unlike solve, applies no forces, gravity or damping, does not store the contact impulses and
// leaves sleep alone.
void ktIsland::solveTimeOfImpact(ktTimeStep subStep) {
    // The constraints start from the manifolds' impulses without applying them.
    buildContactSolver(subStep);
    // Set once the contact solver is built, so only the joints see the change. subStep is a copy,
    // so the caller's step keeps its flag.
    subStep.warmStarting = true;
    for (int k = 0; k < jointCount; ++k) {
        joints[static_cast<size_t>(k)]->prepareConstraints(subStep);
    }

    for (int iteration = 0; iteration < subStep.velocityIterations; ++iteration) {
        contactSolver->solveVelocityPass();
        for (int k = 0; k < jointCount; ++k) {
            joints[static_cast<size_t>(k)]->solveVelocityPass(subStep);
        }
    }

    integratePositions(subStep.dt);

    const float toiBaumgarte = 0.75f;
    for (int iteration = 0; iteration < subStep.positionIterations; ++iteration) {
        bool contactsOkay = contactSolver->solvePositionPass(toiBaumgarte);
        for (int k = 0; k < jointCount; ++k) {
            // The joints' results are dropped; the contacts alone decide when the loop may end
            // early.
            joints[static_cast<size_t>(k)]->solvePositionPass(0.0f);
        }
        if (contactsOkay) {
            break;
        }
    }

    report(contactSolver->constraints);
}

void ktIsland::integratePositions(float dt) {
    for (int k = 0; k < bodyCount; ++k) {
        ktBody* b = bodies[static_cast<size_t>(k)];
        if (b->isStatic) {
            continue;
        }
        // The start pose must be saved before the centre and angle advance: from x = 2 at velocity
        // 3 with dt 0.5, the sweep runs from 2 to 3.5.
        b->sweep.startCenter = b->sweep.center;
        b->sweep.startAngle = b->sweep.angle;
        // The transform was computed from the angle the sweep now starts at.
        b->startRotation = b->transform.rotation;
        b->startRotationAngle = b->sweep.startAngle;
        b->sweep.center += dt * b->linearVelocity;
        b->sweep.angle += dt * b->angularVelocity;
        b->updateTransform();
    }
}

// The island sleeps as a whole or not at all, governed by the non-static body that has rested for
// the shortest time. With rest times of 2.0 and 0.1, only 0.1 counts.
void ktIsland::updateSleep(float dt) {
    const float linearToleranceSq = linearSleepTolerance * linearSleepTolerance;
    const float angularToleranceSq = angularSleepTolerance * angularSleepTolerance;
    float minSleepTime = maxFloat;
    for (int k = 0; k < bodyCount; ++k) {
        ktBody* b = bodies[static_cast<size_t>(k)];
        if (b->isStatic) {
            continue;
        }
        bool mayNotSleep = (b->flags & ktBody::allowSleepFlag) == 0;
        if (mayNotSleep || b->angularVelocity * b->angularVelocity > angularToleranceSq ||
            lengthSquared(b->linearVelocity) > linearToleranceSq) {
            b->sleepTime = 0.0f;
            // Zero holds through every later ktMin, so one moving body keeps the island awake
            // while the others' timers go on growing.
            minSleepTime = 0.0f;
        } else {
            b->sleepTime += dt;
            minSleepTime = ktMin(minSleepTime, b->sleepTime);
        }
    }

    if (minSleepTime >= timeToSleep) {
        // Static bodies get the flag too, though they had no say in the decision.
        for (int k = 0; k < bodyCount; ++k) {
            ktBody* b = bodies[static_cast<size_t>(k)];
            b->flags |= ktBody::sleepFlag;
            b->linearVelocity = ktVec2(0.0f, 0.0f);
            b->angularVelocity = 0.0f;
        }
    }
}

// Relies on constraints[k] belonging to contacts[k], and on their points sharing one order.
void ktIsland::report(const std::vector<ktContactConstraint>& constraints) {
    if (listener == nullptr) {
        return;
    }
    for (int k = 0; k < contactCount; ++k) {
        const ktContact* contact = contacts[static_cast<size_t>(k)];
        const ktContactConstraint& constraint = constraints[static_cast<size_t>(k)];
        const ktBody* body1 = contact->shape1->body;
        const ktManifold& manifold = contact->manifold;
        for (int j = 0; j < manifold.pointCount; ++j) {
            const ktManifoldPoint& point = manifold.points[j];
            ktContactResult result;
            result.shape1 = contact->shape1;
            result.shape2 = contact->shape2;
            result.normal = manifold.normal;
            // Computed from body 1 as the solve left it, not from where the contact was first
            // found.
            result.position = body1->worldPoint(point.localAnchor1);
            result.normalImpulse = constraint.points[j].normalImpulse;
            result.tangentImpulse = constraint.points[j].tangentImpulse;
            result.id = point.id;
            listener->result(result);
        }
    }
}
