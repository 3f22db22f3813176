#pragma once

#include <cstdint>
#include <span>

#include "kinetra/common/ktMath.h"

struct ktColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// What an application implements to see a world: ktWorld::debugDraw calls these in world
// coordinates for whatever the flags select.
class ktDebugDraw {
public:
    enum Flags : uint32_t {
        shapeBit = 0x0001,         // every shape, coloured static, sleeping or awake; fluid particles as rings
        jointBit = 0x0002,         // a segment from each joint's first anchor to its second
        proxyBit = 0x0004,         // the broad phase's boxes, as it stores them
        contactBit = 0x0008,       // manifold points with their normals
        centerOfMassBit = 0x0010,  // each body's centre of mass with its axes
        coreShapeBit = 0x0020,     // the cores that continuous collision works with
    };

    virtual ~ktDebugDraw() = default;

    virtual void drawPolygon(std::span<const ktVec2> vertices, const ktColor& color) = 0;
    virtual void drawSolidPolygon(std::span<const ktVec2> vertices, const ktColor& color) = 0;
    virtual void drawCircle(const ktVec2& center, float radius, const ktColor& color) = 0;
    // axis: the unit direction of the body's x axis, so that rolling shows.
    virtual void drawSolidCircle(const ktVec2& center, float radius, const ktVec2& axis, const ktColor& color) = 0;
    virtual void drawSegment(const ktVec2& p1, const ktVec2& p2, const ktColor& color) = 0;
    // A frame: its x axis and y axis, each axisScale long.
    virtual void drawTransform(const ktTransform& xf) = 0;
    // size: in pixels, whatever the zoom.
    virtual void drawPoint(const ktVec2& p, float size, const ktColor& color) = 0;

    // Length of contact normals and transform axes, in world units.
    float axisScale = 0.4f;
};
