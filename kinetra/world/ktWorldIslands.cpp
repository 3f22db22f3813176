/*
 * Grows islands of connected bodies and looks after the marks and storage this needs.
 * prepareIsland sizes the island and the islandBodies work array, beginMarking clears old marks,
 * and buildIsland spreads from the seed through touching contacts and joints. Island flags on
 * bodies, contacts and joints keep the walk from taking one twice; clearIslandLinkMarks lifts them
 * from the island's contacts and joints.
 */
#include "kinetra/ktWorld.h"

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/solver/ktFastSolver.h"

// Islands: the bodies that contacts and joints connect, grown from a seed and solved together.

void ktWorld::buildIsland(bool timeOfImpact, float toi) {
    const uint32_t skippedContacts = ktContact::islandFlag | ktContact::nonSolidFlag |
                                     (timeOfImpact ? static_cast<uint32_t>(ktContact::slowFlag) : 0u);
    // The seed is islandBodies[0]. The regular solve pops from the back, the continuous step takes
    // from the front.
    size_t head = 0;
    size_t tail = 1;
    // A body is flagged as it is queued, not as it is taken out, so it enters islandBodies once at
    // most and bodyCount slots suffice. The seed must arrive already flagged, or a neighbour would
    // queue it again.
    auto reach = [&](ktBody* other) {
        if ((other->flags & ktBody::islandFlag) != 0) {
            return;
        }
        // In the continuous step a body is brought to toi before it is queued, so it joins the
        // island at the time of the impact.
        if (timeOfImpact && !other->isStatic) {
            other->advanceTo(toi);
            other->wake();
        }
        islandBodies[tail++] = other;
        other->flags |= ktBody::islandFlag;
    };

    while (head < tail) {
        ktBody* body = timeOfImpact ? islandBodies[head++] : islandBodies[--tail];
        island->addBody(body);
        body->flags &= ~static_cast<uint32_t>(ktBody::sleepFlag);
        // Static bodies join the islands of every body that touches them but link none of them.
        if (body->isStatic) {
            continue;
        }
        for (ktContactEdge* edge = body->contactList; edge != nullptr; edge = edge->next) {
            ktContact* contact = edge->contact;
            if ((contact->flags & skippedContacts) != 0 || contact->manifoldCount == 0) {
                continue;
            }
            // A contact the island refuses stays unmarked, and its other body is not reached
            // through it.
            if (!island->addContact(contact)) {
                continue;
            }
            contact->flags |= ktContact::islandFlag;
            reach(edge->other);
        }
        for (ktJointEdge* edge = body->jointList; edge != nullptr; edge = edge->next) {
            ktJoint* joint = edge->joint;
            if (joint->islandFlag || !island->addJoint(joint)) {
                continue;
            }
            joint->islandFlag = true;
            reach(edge->other);
        }
    }
}

void ktWorld::prepareIsland(int contactCapacity, int jointCapacity) {
    if (island) {
        island->setCapacities(bodyCount, contactCapacity, jointCapacity);
        island->listener = notifiedContactListener();
    } else {
        island = std::make_unique<ktIsland>(bodyCount, contactCapacity, jointCapacity, notifiedContactListener());
    }
    islandBodies.resize(static_cast<size_t>(bodyCount));
}

ktThreadPool& ktWorld::fastThreadPool() {
    // The solver and its pool belong to the island, so one is made if none exists yet.
    if (!island) {
        prepareIsland(contactCount, jointCount);
    }
    island->useSolver(solverMode, solverThreads);
    return island->fastSolver->threadPool();
}

void ktWorld::beginMarking() {
    // marksClear says that bodies and contacts carry no marks, which saves both walks. It is
    // dropped at the end because the marking that follows makes it untrue.
    if (!marksClear) {
        for (ktBody* b = bodyList; b != nullptr; b = b->next) {
            b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
        }
        for (ktContact* c = contactList; c != nullptr; c = c->next) {
            c->flags &= ~static_cast<uint32_t>(ktContact::islandFlag | ktContact::toiFlag);
        }
    }
    // Callers may set a joint's flag (setIslandFlag) between steps, so joints are cleared every time.
    for (ktJoint* j = jointList; j != nullptr; j = j->next) {
        j->islandFlag = false;
    }
    marksClear = false;
}

// Visits only what the island holds, so the cost follows the island's size and not the world's.
// Body flags are left alone.
void ktWorld::clearIslandLinkMarks() {
    for (int k = 0; k < island->contactCount; ++k) {
        island->contacts[static_cast<size_t>(k)]->flags &=
            ~static_cast<uint32_t>(ktContact::islandFlag | ktContact::toiFlag);
    }
    for (int k = 0; k < island->jointCount; ++k) {
        island->joints[static_cast<size_t>(k)]->islandFlag = false;
    }
}
