#pragma once

// Checks of a world's bookkeeping and the bodies the world tests build.

#include <gtest/gtest.h>

#include "tests/engine/test_scene.h"

namespace worldrig {

inline ::testing::AssertionResult countsMatchLists(const ktWorld& world) {
    using testscene::listLength;
    if (listLength(world.bodyList) != world.bodyCount) {
        return ::testing::AssertionFailure() << "bodyCount " << world.bodyCount;
    }
    if (listLength(world.contactList) != world.contactCount) {
        return ::testing::AssertionFailure() << "contactCount " << world.contactCount;
    }
    if (listLength(world.jointList) != world.jointCount) {
        return ::testing::AssertionFailure() << "jointCount " << world.jointCount;
    }
    return ::testing::AssertionSuccess();
}

// After a step that finished, no body, contact or joint keeps an island or impact mark.
inline ::testing::AssertionResult marksCleared(const ktWorld& world) {
    for (const ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        if ((b->flags & ktBody::islandFlag) != 0) {
            return ::testing::AssertionFailure() << "a body keeps its island mark";
        }
    }
    for (const ktContact* c = world.contactList; c != nullptr; c = c->next) {
        if ((c->flags & (ktContact::islandFlag | ktContact::toiFlag)) != 0) {
            return ::testing::AssertionFailure() << "a contact keeps a mark: flags " << c->flags;
        }
    }
    for (const ktJoint* j = world.jointList; j != nullptr; j = j->next) {
        if (j->getIslandFlag()) {
            return ::testing::AssertionFailure() << "a joint keeps its island mark";
        }
    }
    return ::testing::AssertionSuccess();
}

// Counts match lists, the continuous candidates match the contacts, every contact edge of a body
// belongs to its contact, the broad phase holds one proxy per shape, and (in builds with assertions)
// its bounds are sorted and counted right.
inline ::testing::AssertionResult consistent(const ktWorld& world) {
    if (::testing::AssertionResult counts = countsMatchLists(world); !counts) {
        return counts;
    }
    if (!world.continuousCandidates.matches(world.contactList)) {
        return ::testing::AssertionFailure() << "the continuous candidates are not the solid, fast contacts in order";
    }
    int shapes = 0;
    for (const ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        shapes += b->shapeCount;
        for (const ktContactEdge* e = b->contactList; e != nullptr; e = e->next) {
            if (&e->contact->node1 != e && &e->contact->node2 != e) {
                return ::testing::AssertionFailure() << "a body's contact edge is not its contact's";
            }
        }
    }
    if (world.proxyCount() != shapes) {
        return ::testing::AssertionFailure() << world.proxyCount() << " proxies for " << shapes << " shapes";
    }
    world.validate();
    return ::testing::AssertionSuccess();
}

inline ktBody* addBall(testscene::Scene& scene, ktVec2 position, float radius = 0.5f) {
    ktBody* body = scene.body(position);
    testscene::addCircle(body, radius);
    body->setMassFromShapes();
    return body;
}

}  // namespace worldrig
