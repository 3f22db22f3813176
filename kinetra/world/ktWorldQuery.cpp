/*
 * Answers box, point and ray queries from the shapes whose boxes the broad phase finds. query
 * returns those candidates as they are; queryPoint and raycast start from it and add the shapes'
 * exact tests, and raycastOne is a raycast with room for one result. raycast also stores its
 * segment, solidShapes and userData in the world, so a call changes the world's state.
 */
#include "kinetra/ktWorld.h"

#include <algorithm>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"

// Box queries and ray casts through the broad phase.

std::vector<ktShape*> ktWorld::query(const ktAABB& box, int maxCount) {
    std::vector<void*> found = broadPhase->query(box, maxCount);
    std::vector<ktShape*> shapes;
    shapes.reserve(found.size());
    for (void* userData : found) {
        shapes.push_back(static_cast<ktShape*>(userData));
    }
    return shapes;
}

std::vector<ktShape*> ktWorld::queryPoint(ktVec2 point, int maxCount) {
    std::vector<ktShape*> shapes;
    // Every box that holds the point, then the shapes' own test; particles belong to no body.
    for (ktShape* shape : query(ktAABB{point, point}, broadPhase->proxyCapacity())) {
        // maxCount limits the shapes that pass the exact test, not the candidates, since a box may
        // hold the point while its shape does not.
        if (static_cast<int>(shapes.size()) == maxCount) {
            break;
        }
        if (shape != nullptr && shape->body != nullptr && shape->testPoint(shape->body->transform, point)) {
            shapes.push_back(shape);
        }
    }
    return shapes;
}

int ktWorld::raycast(const ktSegment& segment, std::vector<ktShape*>& shapes, bool solidShapes, void* userData) {
    raycastSegment = segment;
    raycastSolidShapes = solidShapes;
    raycastUserData = userData;

    struct Hit {
        float lambda;
        ktShape* shape;
    };
    std::vector<Hit> hits;
    ktAABB box{ktMin(segment.start, segment.end), ktMax(segment.start, segment.end)};
    for (ktShape* shape : query(box, broadPhase->proxyCapacity())) {
        // Fluid particles belong to no body and are never hit.
        if (shape == nullptr || shape->body == nullptr ||
            (contactFilter != nullptr && !contactFilter->rayCollide(userData, shape))) {
            continue;
        }
        float lambda = 0.0f;
        ktVec2 normal;
        ktSegmentCollide outcome = shape->testSegment(shape->body->transform, lambda, normal, segment, 1.0f);
        if (outcome == ktSegmentCollide::hit || (solidShapes && outcome == ktSegmentCollide::startsInside)) {
            hits.push_back({lambda, shape});
        }
    }
    // Nearest first; the stable sort leaves hits at equal lambda in the order query gave them.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.lambda < b.lambda; });

    // The size of shapes is the caller's limit: with 5 hits and 3 slots the nearest 3 are stored
    // and 3 is returned; with 2 hits the third slot becomes null.
    size_t stored = std::min(hits.size(), shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k) {
        shapes[k] = k < stored ? hits[k].shape : nullptr;
    }
    return static_cast<int>(stored);
}

ktShape* ktWorld::raycastOne(const ktSegment& segment, float& lambda, ktVec2& normal, bool solidShapes,
                             void* userData) {
    std::vector<ktShape*> nearest(1, nullptr);
    // On a miss lambda and normal keep the caller's values.
    if (raycast(segment, nearest, solidShapes, userData) == 0) {
        return nullptr;
    }
    ktShape* shape = nearest[0];
    // A segment starting inside reports no surface normal.
    normal = ktVec2(0.0f, 0.0f);
    // raycast hands back shapes only, so the nearest one is tested again to fill in lambda and
    // normal.
    shape->testSegment(shape->body->transform, lambda, normal, segment, 1.0f);
    return shape;
}
