#pragma once

#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/collision/shapes/ktShapeType.h"
#include "kinetra/common/ktMath.h"

class ktBody;
class ktBroadPhase;

enum class ktSegmentCollide : int {
    startsInside = -1,
    miss = 0,
    hit = 1,
};

// Base of all shape definitions; each subclass constructor sets its own kind.
class ktShapeDef {
public:
    ktShapeDef() = default;
    virtual ~ktShapeDef() = default;

    virtual void setAsBox(float halfWidth, float halfHeight);

    ktShapeType type = ktShapeType::unspecified;
    void* userData = nullptr;
    float friction = 1.0f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    int categoryBits = 1;
    int maskBits = 0xFFFF;
    int groupIndex = 0;
};

class ktShape {
public:
    virtual ~ktShape() = default;
    ktShape(const ktShape&) = delete;
    ktShape& operator=(const ktShape&) = delete;

    // Builds a circle or a polygon; edge chains are built by the body itself.
    static ktShape* create(const ktShapeDef& def);

    // Moves the proxy to cover the sweep between two transforms; false when the shape has no proxy or
    // its swept box left the world.
    bool synchronize(ktBroadPhase* broadPhase, const ktTransform& transform1, const ktTransform& transform2);
    // Re-creating the proxy makes the pair manager re-examine every pair of this shape.
    void refilterProxy(ktBroadPhase* broadPhase, const ktTransform& transform);
    void createProxy(ktBroadPhase* broadPhase, const ktTransform& transform);
    void destroyProxy(ktBroadPhase* broadPhase);

    virtual bool testPoint(const ktTransform& transform, const ktVec2& point) const = 0;
    virtual ktSegmentCollide testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                         const ktSegment& segment, float maxLambda) const = 0;
    virtual void computeAABB(ktAABB& box, const ktTransform& transform) const = 0;
    virtual void computeSweptAABB(ktAABB& box, const ktTransform& transform1,
                                  const ktTransform& transform2) const = 0;
    virtual void updateSweepRadius(const ktVec2& center) = 0;
    virtual void computeMass(ktMassData& massData) = 0;
    virtual void triangulate() {}
    virtual ktVec2 worldCenter() const = 0;
    virtual ktVec2 support(const ktTransform& transform, const ktVec2& direction) const = 0;

    void* userData = nullptr;
    float area = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    ktShape* next = nullptr;
    ktBody* body = nullptr;
    int categoryBits = 0;
    int maskBits = 0;
    int groupIndex = 0;
    int proxyId = nullProxy;
    // Last box of a circle's computeAABB / computeSweptAABB; a cache, so computing a box stays const.
    mutable float maxX = 0.0f;
    mutable float minX = 0.0f;
    mutable float maxY = 0.0f;
    mutable float minY = 0.0f;
    ktShapeType type = ktShapeType::unspecified;
    float sweepRadius = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    std::vector<ktTri2> triangles;

protected:
    ktShape(const ktShapeDef& def, ktShapeType kind);
};
