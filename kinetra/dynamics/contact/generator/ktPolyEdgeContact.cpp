#include "kinetra/dynamics/contact/generator/ktPolyEdgeContact.h"

#include <cstdint>
#include <vector>

#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"
#include "kinetra/dynamics/ktBody.h"

namespace {

constexpr int32_t noEdgeFeature = -1;
constexpr float ratioTolerance = 100.0f * floatEpsilon;

// A point on the polygon vertex `index`, anchored on the edge's body where that vertex lies now.
void setVertexPoint(ktManifoldPoint& mp, const std::vector<ktVec2>& vertices, int index, float separation,
                    const ktTransform& xf1, const ktTransform& xf2) {
    mp.id = ktContactID(0, index, noEdgeFeature, 0);
    mp.localAnchor1 = vertices[index];
    mp.localAnchor2 = mulT(xf2, mul(xf1, vertices[index]));
    mp.separation = separation;
}

// Separation where the outline passes the end of the edge, a fraction `ratio` of the way from the
// vertex inside the edge's span to the one beyond it; the outside vertex's own value when the fraction
// is degenerate.
float endSeparation(float ratio, float outsideSep, float insideSep) {
    if (ratio <= ratioTolerance || ratio >= 1.0f) {
        return outsideSep;
    }
    return outsideSep * ratio + (1.0f - ratio) * insideSep;
}

}  // namespace

ktPolyEdgeContact::ktPolyEdgeContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktPolyEdgeContact::evaluate(ktContactListener* listener) {
    ktManifold old = manifold;
    collide(manifold, static_cast<const ktPolygon*>(shape1), shape1->body->transform,
            static_cast<const ktEdge*>(shape2), shape2->body->transform);
    updateMatchedPoints(*this, old, listener);
}

// Everything is worked out in the polygon's frame.
void ktPolyEdgeContact::collide(ktManifold& manifold, const ktPolygon* polygon, const ktTransform& xf1,
                                const ktEdge* edge, const ktTransform& xf2) const {
    manifold.pointCount = 0;
    ktVec2 v1L = mulT(xf1, mul(xf2, edge->vertex1));
    ktVec2 v2L = mulT(xf1, mul(xf2, edge->vertex2));
    ktVec2 nL = mulT(xf1.rotation, mul(xf2.rotation, edge->normal));
    ktVec2 nWorld = mul(xf2.rotation, edge->normal);
    const int count = polygon->vertexCount;
    const std::vector<ktVec2>& vertices = polygon->vertices;
    const std::vector<ktVec2>& normals = polygon->normals;

    float separationMax = -maxFloat;
    float separationMax1 = -maxFloat;
    float separationMax2 = -maxFloat;
    int separationIndex = -1;
    int separationIndex1 = -1;
    int separationIndex2 = -1;
    bool fromV1 = false;
    int enterStart = -1;
    int enterEnd = -1;
    int exitStart = -1;
    float enterSep = 0.0f;
    float exitSep = 0.0f;
    float deepest = maxFloat;
    float prev = dot(nL, vertices[count - 1] - v1L);

    for (int i = 0; i < count; ++i) {
        // For each face the nearer edge end counts; over all faces the largest such value.
        float s1 = dot(normals[i], v1L - vertices[i]);
        float s2 = dot(normals[i], v2L - vertices[i]);
        if (s1 <= s2) {
            if (s1 > separationMax) {
                separationMax = s1;
                fromV1 = true;
                separationIndex = i;
            }
        } else if (s2 > separationMax) {
            separationMax = s2;
            fromV1 = false;
            separationIndex = i;
        }
        if (s1 > separationMax1) {
            separationMax1 = s1;
            separationIndex1 = i;
        }
        if (s2 > separationMax2) {
            separationMax2 = s2;
            separationIndex2 = i;
        }

        // How far vertex i lies on the normal side of the edge line; where the outline crosses it.
        float next = dot(nL, vertices[i] - v1L);
        int before = i > 0 ? i - 1 : count - 1;
        if (next >= 0.0f && prev < 0.0f) {
            exitStart = before;
            exitSep = prev;
        } else if (next < 0.0f && prev >= 0.0f) {
            enterStart = before;
            enterEnd = i;
            enterSep = next;
        }
        if (next < deepest) {
            deepest = next;
        }
        prev = next;
    }

    // No vertex below the edge line, or all of them; or a polygon face separates the edge.
    if (enterStart == -1 || separationMax > 0.0f) {
        return;
    }

    ktManifoldPoint* points = manifold.points;
    bool convexEnd = fromV1 ? edge->cornerConvex1 : edge->cornerConvex2;
    if (convexEnd && separationMax > deepest + linearSlop) {
        // An edge end pokes into the polygon, unless the neighbouring edge handles this corner.
        if (fromV1) {
            ktVec2 k = mulT(xf1.rotation, mul(xf2.rotation, edge->cornerDir1));
            if (dot(normals[separationIndex1], k) >= 0.0f) {
                return;
            }
        } else {
            ktVec2 k = mulT(xf1.rotation, mul(xf2.rotation, edge->cornerDir2));
            if (dot(normals[separationIndex2], k) <= 0.0f) {
                return;
            }
        }
        manifold.pointCount = 1;
        manifold.normal = mul(xf1.rotation, normals[separationIndex]);
        points[0].separation = separationMax;
        points[0].id = ktContactID(0, separationIndex, noEdgeFeature, 0);
        points[0].localAnchor1 = fromV1 ? v1L : v2L;
        points[0].localAnchor2 = fromV1 ? edge->vertex1 : edge->vertex2;
        return;
    }

    manifold.normal = -nWorld;

    if (enterEnd == exitStart) {
        // A single polygon vertex lies below the edge line.
        manifold.pointCount = 1;
        setVertexPoint(points[0], vertices, enterEnd, enterSep, xf1, xf2);
        return;
    }

    // The first two vertices below the line, measured along the edge.
    ktVec2 t(-nL.y, nL.x);
    float enterT = dot(vertices[enterEnd] - v1L, t);
    int nextEnter = enterEnd + 1 < count ? enterEnd + 1 : 0;
    if (nextEnter != exitStart) {
        exitStart = nextEnter;
        exitSep = dot(nL, vertices[exitStart] - v1L);
    }
    float exitT = dot(vertices[exitStart] - v1L, t);

    if (enterT <= edge->length) {
        setVertexPoint(points[0], vertices, enterEnd, enterSep, xf1, xf2);
    } else {
        // Beyond the edge's second end: the point moves to that end.
        points[0].id = ktContactID(0, enterEnd, noEdgeFeature, 0);
        points[0].localAnchor1 = v2L;
        points[0].localAnchor2 = edge->vertex2;
        points[0].separation = endSeparation((edge->length - exitT) / (enterT - exitT), enterSep, exitSep);
    }

    if (exitT >= 0.0f) {
        setVertexPoint(points[1], vertices, exitStart, exitSep, xf1, xf2);
    } else {
        // Before the edge's first end.
        points[1].id = ktContactID(0, exitStart, noEdgeFeature, 0);
        points[1].localAnchor1 = v1L;
        points[1].localAnchor2 = edge->vertex1;
        points[1].separation = endSeparation(-enterT / (exitT - enterT), exitSep, enterSep);
    }
    manifold.pointCount = 2;
}

ktContact* createPolyEdgeContact(ktShape* shape1, ktShape* shape2) { return new ktPolyEdgeContact(shape1, shape2); }
