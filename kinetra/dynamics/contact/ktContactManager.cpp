/*
 * Turns overlapping pairs from the broad phase into contacts, links them where the world and the
 * bodies look for them, and updates their manifolds. pairAdded returns the contact as the pair's
 * user data; pairRemoved takes that pointer and passes it to destroy, with null standing for a
 * pair that has no contact. Particle pairs are recorded as neighbours, particle and rigid pairs in
 * the world's fluidContacts, and body pairs in the contact lists. pairAdded and destroy therefore
 * have to branch in the same way.
 */
#include "kinetra/dynamics/contact/ktContactManager.h"

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/common/ktIntrusiveList.h"
#include "kinetra/dynamics/contact/generator/ktFluidContact.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/dynamics/solver/ktThreadPool.h"
#include "kinetra/ktWorld.h"
#include "kinetra/world/ktCallbackGuard.h"

namespace {

void linkEdge(ktContactEdge& edge, ktContact* contact, ktBody* owner, ktBody* other) {
    edge.contact = contact;
    edge.other = other;
    kinetra::detail::pushFront(owner->contactList, &edge);
}

bool isParticle(const ktShape* shape) { return shape->type == ktShapeType::fluidParticle; }

}  // namespace

ktContactManager::ktContactManager(ktWorld* world_) : world(world_) {}

void* ktContactManager::pairAdded(void* proxyUserData1, void* proxyUserData2) {
    auto* shape1 = static_cast<ktShape*>(proxyUserData1);
    auto* shape2 = static_cast<ktShape*>(proxyUserData2);

    // Particles belong to no body, so the body rules do not apply to them.
    if (isParticle(shape1) && isParticle(shape2)) {
        auto* particle1 = static_cast<ktFluidParticle*>(shape1);
        auto* particle2 = static_cast<ktFluidParticle*>(shape2);
        ktContact* c = new ktFluidContact(shape1, shape2);
        // Both directions are recorded, and destroy undoes both. The contact does not enter the
        // world's contact list, so collide does not visit it.
        particle1->addNeighbour(particle2);
        particle2->addNeighbour(particle1);
        return c;
    }
    if (isParticle(shape1) || isParticle(shape2)) {
        // An edge and a particle have no contact class.
        ktContact* c = factory.create(shape1, shape2);
        if (c == nullptr) {
            return nullContact;
        }
        world->fluidContacts[c->hashKey] = c;
        return c;
    }

    ktBody* body1 = shape1->body;
    ktBody* body2 = shape2->body;
    if (body1->isStatic && body2->isStatic) {
        return nullContact;
    }
    if (body1 == body2) {
        return nullContact;
    }
    if (body2->jointPreventsCollision(body1)) {
        return nullContact;
    }
    // The user's filter comes after the built-in rules, so it is asked only about shapes of two
    // different bodies, not both static, that no joint keeps apart.
    if (world->contactFilter != nullptr) {
        // A filter that throws keeps the pair apart: the pair manager must finish its commit.
        bool collide = false;
        kinetra::detail::callUser([&] { collide = world->contactFilter->shouldCollide(shape1, shape2); });
        if (!collide) {
            return nullContact;
        }
    }

    ktContact* c = factory.create(shape1, shape2);
    if (c == nullptr) {
        return nullContact;
    }

    // New contacts go to the front, so collide updates the newest first.
    kinetra::detail::pushFront(world->contactList, c);
    parallelNarrowPhase.added(c);
    world->continuousCandidates.reclassify(c, world->contactList);

    // The factory may have swapped the shapes.
    body1 = c->shape1->body;
    body2 = c->shape2->body;
    linkEdge(c->node1, c, body1, body2);
    linkEdge(c->node2, c, body2, body1);

    // Counts body pairs only; particle contacts return earlier. collideInParallel bases its choice
    // on this number.
    ++world->contactCount;
    return c;
}

void ktContactManager::pairRemoved(void*, void*, void* pairUserData) {
    if (pairUserData == nullptr) {
        return;
    }
    destroy(static_cast<ktContact*>(pairUserData));
}

void ktContactManager::destroy(ktContact* contact) {
    if (isParticle(contact->shape1) && isParticle(contact->shape2)) {
        auto* particle1 = static_cast<ktFluidParticle*>(contact->shape1);
        auto* particle2 = static_cast<ktFluidParticle*>(contact->shape2);
        particle1->removeNeighbour(particle2);
        particle2->removeNeighbour(particle1);
        delete contact;
        return;
    }
    if (isParticle(contact->shape1) || isParticle(contact->shape2)) {
        // The key is read from the contact, so the entry has to go before the delete.
        world->fluidContacts.erase(contact->hashKey);
        delete contact;
        return;
    }

    ktBody* body1 = contact->shape1->body;
    ktBody* body2 = contact->shape2->body;

    ktContactListener* listener = world->notifiedContactListener();
    // A contact removed while touching reports its remaining points here, while its shapes and
    // manifold can still be read.
    if (contact->manifoldCount > 0 && listener != nullptr) {
        const ktManifold& m = contact->manifold;
        for (int i = 0; i < m.pointCount; ++i) {
            listener->remove(contact->contactPoint(m, m.points[i]));
        }
    }

    // The list links are stored inside the contact and its two edges. Everything that refers to it
    // has to let go before the delete, or neighbouring entries would point into a freed block.
    world->continuousCandidates.remove(contact);
    kinetra::detail::unlink(world->contactList, contact);
    parallelNarrowPhase.removed(contact);
    kinetra::detail::unlink(body1->contactList, &contact->node1);
    kinetra::detail::unlink(body2->contactList, &contact->node2);

    // The bodies stay as they are: update wakes them when touching ends.
    delete contact;
    --world->contactCount;
}

void ktContactManager::collide() {
    for (ktContact* c = world->contactList; c != nullptr; c = c->next) {
        const ktBody* body1 = c->shape1->body;
        const ktBody* body2 = c->shape2->body;
        // A pair that sleeps keeps its manifold as it was.
        if (body1->isSleeping() && body2->isSleeping()) {
            continue;
        }
        // The loop reads c->next after this call, so a contact must outlive its own update; a
        // listener must not destroy it from inside the callback.
        c->update(world->notifiedContactListener());
    }
}

void ktContactManager::collideInParallel(ktThreadPool& pool) {
    // With one thread, or a contact count for which pays says no, the serial loop does the work.
    if (pool.threadCount() == 1 || !ktParallelNarrowPhase::pays(world->contactCount)) {
        collide();
        return;
    }
    parallelNarrowPhase.collide(world->notifiedContactListener(), pool, world->broadPhase->proxyCapacity());
}
