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

// Counts match lists, every contact edge of a body belongs to its contact, the broad phase holds one
// proxy per shape, and (in builds with assertions) its bounds are sorted and counted right.
inline ::testing::AssertionResult consistent(const ktWorld& world) {
    if (::testing::AssertionResult counts = countsMatchLists(world); !counts) {
        return counts;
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
