/*
 * Turns the engine's drawing calls into OpenGL immediate-mode primitives. Solid shapes are drawn
 * in two passes, a translucent fill and then an opaque outline by the matching outline method.
 * Each method sets its own colour and blend state before glBegin, so none relies on what was drawn
 * before.
 */
#include "testbed/app/glDebugDraw.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

namespace testbed {
namespace {

constexpr int circleSegments = 24;

void vertex(const ktVec2& v) { glVertex2f(v.x, v.y); }

// Only emits vertices, so the caller must have a glBegin block open. The last segment stops short
// of the start: a line loop closes itself, and a fan needs no repeat because the shape is convex.
void rim(const ktVec2& center, float radius) {
    for (int i = 0; i < circleSegments; ++i) {
        const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / circleSegments;
        vertex(center + radius * ktVec2(std::cos(theta), std::sin(theta)));
    }
}

// The colour is halved and then blended at alpha 0.5, so a full red channel over black ends at
// 0.25.
void translucent(const ktColor& c) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.5f * c.r, 0.5f * c.g, 0.5f * c.b, 0.5f);
}

void solid(const ktColor& c) {
    glDisable(GL_BLEND);
    glColor3f(c.r, c.g, c.b);
}

}  // namespace

void GlDebugDraw::drawPolygon(std::span<const ktVec2> vertices, const ktColor& color) {
    solid(color);
    glBegin(GL_LINE_LOOP);
    for (const ktVec2& v : vertices) {
        vertex(v);
    }
    glEnd();
}

// A fan from the first vertex fills the outline correctly only for convex polygons.
void GlDebugDraw::drawSolidPolygon(std::span<const ktVec2> vertices, const ktColor& color) {
    translucent(color);
    glBegin(GL_TRIANGLE_FAN);
    for (const ktVec2& v : vertices) {
        vertex(v);
    }
    glEnd();
    drawPolygon(vertices, color);
}

void GlDebugDraw::drawCircle(const ktVec2& center, float radius, const ktColor& color) {
    solid(color);
    glBegin(GL_LINE_LOOP);
    rim(center, radius);
    glEnd();
}

void GlDebugDraw::drawSolidCircle(const ktVec2& center, float radius, const ktVec2& axis, const ktColor& color) {
    translucent(color);
    glBegin(GL_TRIANGLE_FAN);
    rim(center, radius);
    glEnd();
    drawCircle(center, radius, color);
    // The spoke reaches the rim only if axis has unit length.
    drawSegment(center, center + radius * axis, color);
}

void GlDebugDraw::drawSegment(const ktVec2& p1, const ktVec2& p2, const ktColor& color) {
    solid(color);
    glBegin(GL_LINES);
    vertex(p1);
    vertex(p2);
    glEnd();
}

void GlDebugDraw::drawTransform(const ktTransform& xf) {
    drawSegment(xf.position, xf.position + axisScale * xf.rotation.col1, ktColor{1.0f, 0.0f, 0.0f});
    drawSegment(xf.position, xf.position + axisScale * xf.rotation.col2, ktColor{0.0f, 1.0f, 0.0f});
}

void GlDebugDraw::drawPoint(const ktVec2& p, float size, const ktColor& color) {
    solid(color);
    // OpenGL does not accept a point size change between glBegin and glEnd, so it is set first.
    glPointSize(size);
    glBegin(GL_POINTS);
    vertex(p);
    glEnd();
}

}  // namespace testbed
