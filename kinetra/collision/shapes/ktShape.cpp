/*
 * Creates shapes from definitions and ties each one to its broad-phase entry. The proxyId member
 * carries the state: nullProxy means the shape is not in the broad phase, and synchronize and
 * refilterProxy then do nothing. Boxes come from the subclass through computeAABB and
 * computeSweptAABB.
 */
#include "kinetra/collision/shapes/ktShape.h"

#include <stdexcept>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"

// Only polygon definitions have a box to set.
void ktShapeDef::setAsBox(float, float) {}

ktShape::ktShape(const ktShapeDef& def, ktShapeType kind)
    : userData(def.userData),
      friction(def.friction),
      restitution(def.restitution),
      categoryBits(def.categoryBits),
      maskBits(def.maskBits),
      groupIndex(def.groupIndex),
      proxyId(nullProxy),
      type(kind),
      sweepRadius(0.0f),
      density(def.density),
      isSensor(def.isSensor) {}

// The caller owns the returned shape. Edge and fluid particle kinds end in the exception.
ktShape* ktShape::create(const ktShapeDef& def) {
    switch (def.type) {
        case ktShapeType::circle:
            return new ktCircle(def);
        case ktShapeType::polygon:
            return new ktPolygon(def);
        default:
            throw std::runtime_error("Unknown shape type!");
    }
}

// Overwrites proxyId without releasing it, so an existing proxy has to be destroyed first.
void ktShape::createProxy(ktBroadPhase* broadPhase, const ktTransform& transform) {
    ktAABB box;
    computeAABB(box, transform);
    // A shape created outside the world simply never collides.
    proxyId = broadPhase->inRange(box) ? broadPhase->createProxy(box, this) : nullProxy;
}

void ktShape::destroyProxy(ktBroadPhase* broadPhase) {
    if (proxyId != nullProxy) {
        broadPhase->destroyProxy(proxyId);
        proxyId = nullProxy;
    }
}

bool ktShape::synchronize(ktBroadPhase* broadPhase, const ktTransform& transform1, const ktTransform& transform2) {
    if (proxyId == nullProxy) {
        return false;
    }
    ktAABB box;
    computeSweptAABB(box, transform1, transform2);
    if (!broadPhase->inRange(box)) {
        // The proxy keeps its last box here; the false result is the only signal.
        return false;
    }
    broadPhase->moveProxy(proxyId, box);
    return true;
}

void ktShape::refilterProxy(ktBroadPhase* broadPhase, const ktTransform& transform) {
    if (proxyId == nullProxy) {
        return;
    }
    // The new proxy is range-checked again, so a shape now outside the world ends up with none.
    broadPhase->destroyProxy(proxyId);
    createProxy(broadPhase, transform);
}
