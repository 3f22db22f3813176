/*
 * Tests a circle against another circle, a polygon or a particle, the last taken as a point. The
 * two manifold functions set pointCount to zero first and leave it there on a miss; on a hit they
 * write one point, with a world normal from the first shape towards the second and an anchor in
 * each body's local frame. The polygon test works in the polygon's frame, where its vertices and
 * normals are stored. The particle test returns a flag and a push vector instead.
 */
#include "kinetra/collision/pairwise/ktCollideCircle.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "kinetra/collision/pairwise/ktFeatureIndex.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"

// Radii 1 and 2 with centres 2.5 apart give a separation of -0.5.
void collideCircles(ktManifold& manifold, const ktCircle* circle1, const ktCircle* circle2) {
    manifold.pointCount = 0;
    const ktTransform& xf1 = circle1->body->transform;
    const ktTransform& xf2 = circle2->body->transform;
    ktVec2 p1 = mul(xf1, circle1->localPosition);
    ktVec2 p2 = mul(xf2, circle2->localPosition);
    ktVec2 d = p2 - p1;
    float distSqr = dot(d, d);
    float r1 = circle1->radius;
    float r2 = circle2->radius;
    float radiusSum = r1 + r2;
    // Comparing squares spares the square root on a miss, and the strict test lets touching
    // circles through.
    if (distSqr > radiusSum * radiusSum) {
        return;
    }

    float separation;
    ktVec2 normal;
    if (distSqr < floatEpsilon) {
        // Coincident centres give no direction; push along +y.
        separation = -radiusSum;
        normal = {0.0f, 1.0f};
    } else {
        float dist = std::sqrt(distSqr);
        separation = dist - radiusSum;
        normal = d * (1.0f / dist);
    }

    manifold.pointCount = 1;
    ktManifoldPoint& mp = manifold.points[0];
    // Two circles share at most one contact, so a constant key is enough to identify it.
    mp.id.key = 0;
    mp.separation = separation;
    manifold.normal = normal;

    // Midway between the two surface points.
    ktVec2 p = 0.5f * ((p1 + r1 * normal) + (p2 - r2 * normal));
    // With centres at x = 0 and 2.5 and radii 1 and 2, the surface points are at 1 and 0.5, so p
    // lies at 0.75.
    mp.localAnchor1 = mulT(xf1, p);
    mp.localAnchor2 = mulT(xf2, p);
}

void collidePolygonAndCircle(ktManifold& manifold, const ktPolygon* polygon, const ktCircle* circle) {
    manifold.pointCount = 0;
    const ktTransform& xf1 = polygon->body->transform;
    const ktTransform& xf2 = circle->body->transform;
    ktVec2 c = mul(xf2, circle->localPosition);
    // Moving one centre into the polygon's frame avoids transforming its vertices and normals.
    ktVec2 cLocal = mulT(xf1, c);
    float r = circle->radius;
    const std::vector<ktVec2>& vertices = polygon->vertices;
    const std::vector<ktVec2>& normals = polygon->normals;
    int vertexCount = polygon->vertexCount;

    // Face of least penetration.
    int normalIndex = 0;
    float separation = -maxFloat;
    for (int i = 0; i < vertexCount; ++i) {
        float s = dot(normals[i], cLocal - vertices[i]);
        // A single face with the centre more than r in front of it proves the shapes apart.
        if (s > r) {
            return;
        }
        if (s > separation) {
            separation = s;
            normalIndex = i;
        }
    }

    ktManifoldPoint& mp = manifold.points[0];
    if (separation < floatEpsilon) {
        // The centre lies inside the polygon.
        manifold.pointCount = 1;
        // The face normal serves as the direction here, since a vector from the closest boundary
        // point would vanish on the face and point inwards behind it.
        manifold.normal = mul(xf1.rotation, normals[normalIndex]);
        mp.id = ktContactID(0, featureIndex(normalIndex), noFeature, 0);
        ktVec2 p = c - r * manifold.normal;
        mp.localAnchor1 = mulT(xf1, p);
        mp.localAnchor2 = mulT(xf2, p);
        // A centre 0.2 behind the face with radius 0.5 gives -0.7.
        mp.separation = separation - r;
        return;
    }

    // Closest feature of that face: one of its ends or its inside.
    int i1 = normalIndex;
    int i2 = i1 + 1 < vertexCount ? i1 + 1 : 0;
    ktVec2 e = vertices[i2] - vertices[i1];
    // normalize returns the old length and leaves e a unit vector, so u is a distance along the
    // edge that can be compared with length.
    float length = e.normalize();
    float u = dot(cLocal - vertices[i1], e);
    ktVec2 q;
    int32_t incidentEdge;
    int32_t incidentVertex;
    if (u <= 0.0f) {
        q = vertices[i1];
        incidentEdge = noFeature;
        incidentVertex = featureIndex(i1);
    } else if (u >= length) {
        q = vertices[i2];
        incidentEdge = noFeature;
        incidentVertex = featureIndex(i2);
    } else {
        q = vertices[i1] + u * e;
        incidentEdge = featureIndex(i1);
        incidentVertex = noFeature;
    }

    ktVec2 d = cLocal - q;
    float dist = d.normalize();
    // Passing the face tests is not enough near a corner: a centre 0.8 beyond both faces of a
    // square corner is about 1.13 from the vertex, a miss for radius 1.
    if (dist > r) {
        return;
    }

    manifold.pointCount = 1;
    manifold.normal = mul(xf1.rotation, d);
    ktVec2 p = c - r * manifold.normal;
    mp.localAnchor1 = mulT(xf1, p);
    mp.localAnchor2 = mulT(xf2, p);
    mp.separation = dist - r;
    // The id names the edge or the vertex that was hit. For the edge it equals the id of the
    // inside case, so it does not change when the centre crosses that face.
    mp.id = ktContactID(0, incidentEdge, incidentVertex, 0);
}

bool collideCircleParticle(const ktCircle* circle, const ktFluidParticle* particle, ktVec2& penetration,
                           ktVec2& normal) {
    ktVec2 c = mul(circle->body->transform, circle->localPosition);
    ktVec2 d = particle->position - c;
    float distSq = dot(d, d);
    float r = circle->radius;
    // Strict, so a particle on the rim counts as a hit.
    if (r * r < distSq) {
        return false;
    }

    float separation;
    if (distSq < floatEpsilon) {
        // A particle at the centre has no direction out; push it up by the whole radius.
        normal = ktVec2(0.0f, 1.0f);
        separation = -r;
    } else {
        float dist = std::sqrt(distSq);
        normal = ktVec2(d.x / dist, d.y / dist);
        separation = dist - r;
    }
    // With radius 2 and a particle 1.5 to the right of the centre this is (-0.5, 0); subtracting
    // it puts the particle on the rim at 2.
    penetration = normal * separation;
    return true;
}
