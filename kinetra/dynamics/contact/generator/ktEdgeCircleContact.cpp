/*
 * Finds the contact point between a chain edge and a circle by working out whether the circle's
 * centre projects before, along or past the edge. The centre is taken into the edge's frame for
 * that choice, while the resulting normal and point are in world space. The impulses are left to
 * updateSinglePoint.
 */
#include "kinetra/dynamics/contact/generator/ktEdgeCircleContact.h"

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"
#include "kinetra/dynamics/ktBody.h"

namespace {

// The single point lies on the circle's surface, opposite the normal from its centre c.
void setPoint(ktManifold& manifold, const ktVec2& normal, float separation, const ktVec2& c, float r,
              const ktTransform& xf1, const ktTransform& xf2) {
    manifold.pointCount = 1;
    manifold.normal = normal;
    ktManifoldPoint& mp = manifold.points[0];
    mp.id.key = 0;
    mp.separation = separation;
    ktVec2 p = c - r * normal;
    // The same world point is stored in both bodies' frames.
    mp.localAnchor1 = mulT(xf1, p);
    mp.localAnchor2 = mulT(xf2, p);
}

}  // namespace

ktEdgeCircleContact::ktEdgeCircleContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktEdgeCircleContact::evaluate(ktContactListener* listener) {
    ktManifold old = manifold;
    collide(manifold, static_cast<const ktEdge*>(shape1), shape1->body->transform,
            static_cast<const ktCircle*>(shape2), shape2->body->transform);
    updateSinglePoint(*this, old, listener);
}

void ktEdgeCircleContact::collide(ktManifold& manifold, const ktEdge* edge, const ktTransform& xf1,
                                  const ktCircle* circle, const ktTransform& xf2) const {
    // Cleared up front, so every early return below means no contact.
    manifold.pointCount = 0;
    ktVec2 c = mul(xf2, circle->localPosition);
    ktVec2 cLocal = mulT(xf1, c);
    float r = circle->radius;

    // Distance of the centre's projection from vertex1, comparable with edge->length because
    // direction has unit length.
    float along = dot(cLocal - edge->vertex1, edge->direction);
    ktVec2 q;
    if (along <= 0.0f) {
        if (dot(cLocal - edge->vertex1, edge->cornerDir1) < 0.0f) {
            return;  // the neighbouring edge owns this region
        }
        q = mul(xf1, edge->vertex1);
    } else if (along >= edge->length) {
        if (dot(cLocal - edge->vertex2, edge->cornerDir2) > 0.0f) {
            return;
        }
        q = mul(xf1, edge->vertex2);
    } else {
        float s = dot(cLocal - edge->vertex1, edge->normal);
        // Accepts one radius on either side of the line. With r = 0.5, s = 0.3 gives separation
        // -0.2 and s = -0.3 gives -0.8; the normal stays the edge's own in both cases.
        if (s > r || s < -r) {
            return;
        }
        setPoint(manifold, mul(xf1.rotation, edge->normal), s - r, c, r, xf1, xf2);
        return;
    }

    // The centre lies past an end: the contact is with that end point.
    ktVec2 e = c - q;
    float distSqr = dot(e, e);
    if (distSqr > r * r) {
        return;
    }
    // The test is on the squared distance, so it catches distances below about 0.00035.
    if (distSqr < floatEpsilon) {
        // On the end point itself there is no direction; push along the edge's normal.
        setPoint(manifold, mul(xf1.rotation, edge->normal), -r, c, r, xf1, xf2);
        return;
    }
    // Normalising turns e into the contact normal, from the end point to the centre, and returns
    // the distance.
    float dist = e.normalize();
    setPoint(manifold, e, dist - r, c, r, xf1, xf2);
}

ktContact* createEdgeCircleContact(ktShape* shape1, ktShape* shape2) { return new ktEdgeCircleContact(shape1, shape2); }
