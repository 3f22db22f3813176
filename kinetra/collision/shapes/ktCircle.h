/*
 * Declares a disc shape and the definition it is built from. The definition's constructor sets the
 * circle type that goes with it, and the shape copies position and radius out, so later changes to
 * the definition do not reach it.
 */
#pragma once

#include "kinetra/collision/shapes/ktShape.h"

class ktCircleDef : public ktShapeDef {
public:
    ktCircleDef(float density_, float radius_);

    // Not a constructor argument, so an off-centre disc needs this set before the shape is built.
    ktVec2 localPosition;
    float radius = 0.0f;
};

// A solid disc: a centre in the body's frame and a radius.
class ktCircle : public ktShape {
public:
    explicit ktCircle(const ktShapeDef& def);

    bool testPoint(const ktTransform& transform, const ktVec2& point) const override;
    ktSegmentCollide testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                 const ktSegment& segment, float maxLambda) const override;
    void computeAABB(ktAABB& box, const ktTransform& transform) const override;
    void computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const override;
    void updateSweepRadius(const ktVec2& center) override;
    void computeMass(ktMassData& massData) override;
    ktVec2 worldCenter() const override;
    ktVec2 support(const ktTransform& transform, const ktVec2& direction) const override;

    ktVec2 localPosition;
    float radius = 0.0f;
};
