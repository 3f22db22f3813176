#pragma once

#include <cstring>
#include <vector>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/collision/shapes/ktWorldLanes.h"

class ktPolyDef : public ktShapeDef {
public:
    ktPolyDef(float density_, std::vector<ktVec2> vertices_);

    void setAsBox(float halfWidth, float halfHeight) override;
    void setAsBox(float halfWidth, float halfHeight, ktVec2 center, float angle);

    std::vector<ktVec2> vertices;  // counter-clockwise, in the body's frame
};

// A validated convex polygon with its centroid, oriented box and core (each edge moved 0.04 inwards).
class ktPolygon : public ktShape {
public:
    explicit ktPolygon(const ktShapeDef& def);

    bool testPoint(const ktTransform& transform, const ktVec2& point) const override;
    ktSegmentCollide testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                 const ktSegment& segment, float maxLambda) const override;
    void computeAABB(ktAABB& box, const ktTransform& transform) const override;
    void computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const override;
    void updateSweepRadius(const ktVec2& center) override;
    void computeMass(ktMassData& massData) override;
    void triangulate() override;
    ktVec2 worldCenter() const override;
    ktVec2 support(const ktTransform& transform, const ktVec2& direction) const override;

    ktVec2 firstVertex(const ktTransform& transform) const { return mul(transform, coreVertices[0]); }
    ktVec2 worldCentroid(const ktTransform& transform) const { return mul(transform, centroid); }
    // A new array: the body's current transform applied to every vertex.
    std::vector<ktVec2> worldVertices() const;

    // mul(transform, vertices[i]), mul(transform.rotation, normals[i]) and the world centroid for the
    // transform of the last refreshWorldCache: in one step a polygon meets the same transform in each of its
    // pairs and in each of a pair's separation tests, so the narrow phase transforms each vertex and normal
    // once instead of many times. Equal transform bits give equal products, so results are unchanged.
    void refreshWorldCache(const ktTransform& transform) const {
        // Compared bit for bit: equal bits give equal products.
        if (!cacheValid || std::memcmp(&cachedTransform, &transform, sizeof(ktTransform)) != 0) {
            placeWorldCache(transform);
        }
    }
    const ktWorldLanes& cachedWorld() const { return cachedLanes; }

    ktVec2 centroid;
    ktOBB obb;
    std::vector<ktVec2> vertices;
    std::vector<ktVec2> normals;
    std::vector<ktVec2> coreVertices;
    int vertexCount = 0;

private:
    void placeWorldCache(const ktTransform& transform) const;

    mutable ktTransform cachedTransform;
    mutable bool cacheValid = false;
    mutable ktWorldLanes cachedLanes;
};

ktVec2 computeCentroid(const std::vector<ktVec2>& vertices);
void computeOBB(ktOBB& box, const std::vector<ktVec2>& vertices);
