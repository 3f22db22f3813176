/*
 * Draws the world's current state through a ktDebugDraw, in passes chosen by flag bits. debugDraw
 * walks the body, joint and contact lists and the proxy pool; drawShape and drawCore carry local
 * geometry into the world with the body's transform, and proxyCorners rebuilds boxes from the
 * broad phase's bounds. The passes run in a fixed order, so contacts and centres of mass are
 * issued after the shapes. One scratch vector serves all the polygons of a call.
 */
#include <array>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktWorld.h"

namespace {

constexpr ktColor staticColor{0.5f, 0.9f, 0.5f};
constexpr ktColor sleepingColor{0.5f, 0.5f, 0.9f};
constexpr ktColor awakeColor{0.9f, 0.9f, 0.9f};
constexpr ktColor coreColor{0.9f, 0.6f, 0.6f};
constexpr ktColor proxyColor{1.0f, 1.0f, 1.0f};
constexpr ktColor jointColor{0.5f, 0.8f, 0.8f};
constexpr ktColor contactColor{1.0f, 0.3f, 0.3f};
constexpr ktColor normalColor{0.9f, 0.9f, 0.3f};
constexpr ktColor particleColor{0.3f, 0.5f, 1.0f};
constexpr float contactPointSize = 4.0f;

// Applies xf to points into scratch, which keeps its storage from shape to shape.
std::span<const ktVec2> transformed(const std::vector<ktVec2>& points, const ktTransform& xf,
                                    std::vector<ktVec2>& scratch) {
    scratch.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        scratch[i] = mul(xf, points[i]);
    }
    // The span points into scratch and the next call overwrites it, so it must be drawn before
    // another polygon is transformed.
    return scratch;
}

void drawShape(ktDebugDraw& draw, const ktShape& shape, const ktTransform& xf, const ktColor& color,
               std::vector<ktVec2>& scratch) {
    switch (shape.type) {
        case ktShapeType::circle: {
            const auto& circle = static_cast<const ktCircle&>(shape);
            // The rotated x axis goes along so that the drawing can show how far the circle has
            // turned.
            draw.drawSolidCircle(mul(xf, circle.localPosition), circle.radius, xf.rotation.col1, color);
            break;
        }
        case ktShapeType::polygon:
            draw.drawSolidPolygon(transformed(static_cast<const ktPolygon&>(shape).vertices, xf, scratch), color);
            break;
        case ktShapeType::edge: {
            const auto& edge = static_cast<const ktEdge&>(shape);
            draw.drawSegment(mul(xf, edge.vertex1), mul(xf, edge.vertex2), color);
            break;
        }
        default:
            break;
    }
}

// A circle's core is worked out here by taking toiSlop off its radius, while polygons and edges
// carry core vertices of their own.
void drawCore(ktDebugDraw& draw, const ktShape& shape, const ktTransform& xf, std::vector<ktVec2>& scratch) {
    switch (shape.type) {
        case ktShapeType::circle: {
            const auto& circle = static_cast<const ktCircle&>(shape);
            draw.drawCircle(mul(xf, circle.localPosition), circle.radius - toiSlop, coreColor);
            break;
        }
        case ktShapeType::polygon:
            draw.drawPolygon(transformed(static_cast<const ktPolygon&>(shape).coreVertices, xf, scratch), coreColor);
            break;
        case ktShapeType::edge: {
            const auto& edge = static_cast<const ktEdge&>(shape);
            draw.drawSegment(mul(xf, edge.coreVertex1), mul(xf, edge.coreVertex2), coreColor);
            break;
        }
        default:
            break;
    }
}

// Static is tested first, so a static body keeps its colour whatever isSleeping says.
const ktColor& bodyColor(const ktBody& body) {
    return body.isStatic ? staticColor : body.isSleeping() ? sleepingColor : awakeColor;
}

// The box as the broad phase holds it: its quantised bounds mapped back into the world.
std::array<ktVec2, 4> proxyCorners(const ktBroadPhase& broadPhase, const ktProxy& proxy) {
    // A proxy holds indices into the bounds array of each axis. Dividing the bound's value by the
    // quantization factor and adding the world's lower corner undoes the quantising: with origin.x
    // 10, value 50 and q.x 2, lowerX is 10 + 50 / 2 = 35.
    const ktVec2 origin = broadPhase.worldAABB.lower;
    const ktVec2 q = broadPhase.quantizationFactor;
    const float lowerX = origin.x + static_cast<float>(broadPhase.bounds[0][proxy.lowerBounds[0]].value) / q.x;
    const float lowerY = origin.y + static_cast<float>(broadPhase.bounds[1][proxy.lowerBounds[1]].value) / q.y;
    const float upperX = origin.x + static_cast<float>(broadPhase.bounds[0][proxy.upperBounds[0]].value) / q.x;
    const float upperY = origin.y + static_cast<float>(broadPhase.bounds[1][proxy.upperBounds[1]].value) / q.y;
    // Lower left, lower right, upper right, upper left: neighbours in the array share a side, as a
    // polygon outline needs.
    return {ktVec2(lowerX, lowerY), ktVec2(upperX, lowerY), ktVec2(upperX, upperY), ktVec2(lowerX, upperY)};
}

}  // namespace

void ktWorld::debugDraw(ktDebugDraw& draw, uint32_t flags) const {
    std::vector<ktVec2> scratch;
    if ((flags & (ktDebugDraw::shapeBit | ktDebugDraw::coreShapeBit)) != 0) {
        for (const ktBody* body = bodyList; body != nullptr; body = body->next) {
            for (const ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
                if ((flags & ktDebugDraw::shapeBit) != 0) {
                    drawShape(draw, *shape, body->transform, bodyColor(*body), scratch);
                }
                if ((flags & ktDebugDraw::coreShapeBit) != 0) {
                    drawCore(draw, *shape, body->transform, scratch);
                }
            }
        }
    }
    // Particles belong to no body, so the walk above does not meet them, and they are asked for
    // only when a simulation exists.
    if ((flags & ktDebugDraw::shapeBit) != 0 && fluidSimulation != nullptr) {
        for (const ktFluidParticle* particle : fluidParticles()) {
            draw.drawCircle(particle->position, particle->radius, particleColor);
        }
    }
    if ((flags & ktDebugDraw::jointBit) != 0) {
        for (const ktJoint* joint = jointList; joint != nullptr; joint = joint->next) {
            draw.drawSegment(joint->getWorldAnchor1(), joint->getWorldAnchor2(), jointColor);
        }
    }
    if ((flags & ktDebugDraw::proxyBit) != 0) {
        for (const ktProxy& proxy : broadPhase->proxyPool) {
            // Only valid slots go to proxyCorners, which uses their bound indices without checking
            // them.
            if (proxy.isValid()) {
                draw.drawPolygon(proxyCorners(*broadPhase, proxy), proxyColor);
            }
        }
    }
    if ((flags & ktDebugDraw::contactBit) != 0) {
        for (const ktContact* contact = contactList; contact != nullptr; contact = contact->next) {
            const ktBody* body1 = contact->shape1->body;
            if (body1 == nullptr || contact->shape2->body == nullptr) {
                continue;  // fluid contacts push particles directly and keep no manifold
            }
            const ktManifold& m = contact->manifold;
            // The manifold's own point count is used only while manifoldCount is above zero;
            // otherwise the contact draws nothing.
            const int pointCount = contact->manifoldCount > 0 ? m.pointCount : 0;
            for (int i = 0; i < pointCount; ++i) {
                // The anchor is local to body1, so the point appears where that body carries it
                // now. The normal starts there, lengthened by axisScale.
                const ktVec2 p = body1->worldPoint(m.points[i].localAnchor1);
                draw.drawPoint(p, contactPointSize, contactColor);
                draw.drawSegment(p, p + draw.axisScale * m.normal, normalColor);
            }
        }
    }
    if ((flags & ktDebugDraw::centerOfMassBit) != 0) {
        for (const ktBody* body = bodyList; body != nullptr; body = body->next) {
            // The axes sit at the centre of mass rather than the body's origin, but turn with the
            // body.
            draw.drawTransform(ktTransform(body->worldCenter(), body->transform.rotation));
        }
    }
}
