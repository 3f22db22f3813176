#pragma once

#include <vector>

#include "kinetra/collision/shapes/ktShape.h"

// A chain of segments; the body builds one edge per link.
class ktEdgeDef : public ktShapeDef {
public:
    ktEdgeDef();

    std::vector<ktVec2> vertices;  // chain points in the body's frame
    bool isLoop = true;            // the last point connects back to the first
};

// One massless link of an edge chain. At each end it knows its neighbour, whether the corner there is
// convex and the direction that splits its region from the neighbour's, so that exactly one edge of a
// chain handles a shape sliding along it.
class ktEdge : public ktShape {
public:
    ktEdge(const ktVec2& startPoint, const ktVec2& endPoint, const ktShapeDef& def);

    bool testPoint(const ktTransform& transform, const ktVec2& point) const override;
    ktSegmentCollide testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                 const ktSegment& segment, float maxLambda) const override;
    void computeAABB(ktAABB& box, const ktTransform& transform) const override;
    void computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const override;
    void updateSweepRadius(const ktVec2& center) override;
    void computeMass(ktMassData& massData) override;
    ktVec2 worldCenter() const override;
    ktVec2 support(const ktTransform& transform, const ktVec2& direction) const override;

    // The part of the edge below the plane {x : planeNormal . x = offset}, closed into a triangle with
    // the plane point offset * planeNormal; returns its signed area. The centroid is left alone when
    // nothing is submerged.
    virtual float computeSubmergedArea(const ktVec2& planeNormal, float offset, const ktTransform& transform,
                                       ktVec2& centroid) const;

    ktVec2 firstVertex(const ktTransform& transform) const { return mul(transform, coreVertex1); }
    void setPrevEdge(ktEdge* edge, const ktVec2& core, const ktVec2& cornerDir, bool convex);
    void setNextEdge(ktEdge* edge, const ktVec2& core, const ktVec2& cornerDir, bool convex);

    ktVec2 vertex1;
    ktVec2 vertex2;
    ktVec2 coreVertex1;
    ktVec2 coreVertex2;
    float length = 0.0f;
    ktVec2 normal;     // right-hand side when walking from vertex1 to vertex2
    ktVec2 direction;  // unit, from vertex1 to vertex2
    ktVec2 cornerDir1;
    ktVec2 cornerDir2;
    bool cornerConvex1 = false;
    bool cornerConvex2 = false;
    ktEdge* nextEdge = nullptr;
    ktEdge* prevEdge = nullptr;
};
