#pragma once

#include "kinetra/ktDebugDraw.h"

namespace testbed {

// The engine's debug drawing in OpenGL immediate mode, in the style of the game: translucent fills
// with solid outlines, in world coordinates under the current projection.
class GlDebugDraw final : public ktDebugDraw {
public:
    void drawPolygon(std::span<const ktVec2> vertices, const ktColor& color) override;
    void drawSolidPolygon(std::span<const ktVec2> vertices, const ktColor& color) override;
    void drawCircle(const ktVec2& center, float radius, const ktColor& color) override;
    void drawSolidCircle(const ktVec2& center, float radius, const ktVec2& axis, const ktColor& color) override;
    void drawSegment(const ktVec2& p1, const ktVec2& p2, const ktColor& color) override;
    void drawTransform(const ktTransform& xf) override;
    void drawPoint(const ktVec2& p, float size, const ktColor& color) override;
};

}  // namespace testbed
