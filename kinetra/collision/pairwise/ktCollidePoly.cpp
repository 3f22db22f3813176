/*
 * Builds contacts between two polygons by separating axes and clipping, and tests a polygon
 * against a round particle. For two polygons, maxSeparation looks for the edge of least overlap on
 * each; the better one becomes the reference, incidentEdgeOf picks the facing edge of the other
 * polygon, and clipping trims that edge to the reference edge's width. World vertices and normals
 * are read from each polygon's cache, which must be refreshed for the current transform before the
 * helpers run. The public edge functions wrap the same helpers, while the particle test works in
 * the polygon's own frame without the cache.
 */
#include "kinetra/collision/pairwise/ktCollidePoly.h"

#include <emmintrin.h>

#include <cstdint>
#include <vector>

#include "kinetra/collision/pairwise/ktFeatureIndex.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"

namespace {

// Prefer polygon A as the reference unless B is clearly better, so the choice does not flicker.
constexpr float referenceRelativeTolerance = 0.98f;
// With A at -0.1, B must exceed -0.098 + 0.001 = -0.097 to become the reference. The absolute part
// keeps a margin when both separations are near zero.
constexpr float referenceAbsoluteTolerance = 0.001f;

// Wraps a single step past either end: with 4 edges, -1 becomes 3 and 4 becomes 0.
int wrapIndex(int i, int count) {
    if (i < 0) {
        return count - 1;
    }
    return i < count ? i : 0;
}

// A polygon and its world vertices and normals at one transform.
struct PlacedPolygon {
    // Both pointers are borrowed. The world lanes belong to the polygon's cache or to a
    // PlacedPair, which must outlive this struct.
    const ktPolygon* poly;
    const ktWorldLanes* world;
};

// The result points into the polygon's cache, so refreshing the same polygon for another transform
// changes what an earlier result reads.
PlacedPolygon placedByCache(const ktPolygon* poly, const ktTransform& xf) {
    poly->refreshWorldCache(xf);
    return {poly, &poly->cachedWorld()};
}

// The public operations may be given one polygon at two transforms while its cache holds one, so the
// second placement is then made in lanes of its own.
class PlacedPair {
public:
    PlacedPair(const ktPolygon* poly1, const ktTransform& xf1, const ktPolygon* poly2, const ktTransform& xf2)
        : first(placedByCache(poly1, xf1)), second(first) {
        if (poly2 == poly1) {
            lanes2.place(*poly2, xf2);
            // second now points into this object, so a copy of the pair would still read the
            // original's lanes.
            second = {poly2, &lanes2};
        } else {
            second = placedByCache(poly2, xf2);
        }
    }

    PlacedPolygon first;
    PlacedPolygon second;

private:
    ktWorldLanes lanes2;
};

// Separations of polygon 2's deepest vertex along the normals of polygon 1's edges edge - 1, edge, edge + 1
// and edge + 2 (wrapped), one edge per lane. Each lane scans polygon 2's local vertices in order with its own
// strict comparison and the scalar products (mulT of the normal, then the dot), so lanes never influence
// each other's choice and each gives the separation a scalar search gives.
void separationsAround(float (&separations)[4], const PlacedPolygon& placed1, int edge, const PlacedPolygon& placed2,
                       const ktTransform& xf2) {
    const ktWorldLanes& world1 = *placed1.world;
    // normalX(edge) addresses the entry for edge - 1, so one unaligned load covers the four
    // neighbouring edges with the wrap already laid out in memory.
    const __m128 nx = _mm_loadu_ps(world1.normalX(edge));
    const __m128 ny = _mm_loadu_ps(world1.normalY(edge));
    const ktMat2x2& r = xf2.rotation;
    // Multiplying by the transposed rotation brings the four normals into polygon 2's frame, so
    // its local vertices can be scanned as stored.
    const __m128 localX = _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(r.col1.x)), _mm_mul_ps(ny, _mm_set1_ps(r.col1.y)));
    const __m128 localY = _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(r.col2.x)), _mm_mul_ps(ny, _mm_set1_ps(r.col2.y)));

    const ktPolygon* poly2 = placed2.poly;
    const ktVec2* vertices2 = poly2->vertices.data();
    __m128 minDot = _mm_set1_ps(maxFloat);
    __m128i index = _mm_setzero_si128();
    for (int i = 0; i < poly2->vertexCount; ++i) {
        const __m128 d = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(vertices2[i].x), localX),
                                    _mm_mul_ps(_mm_set1_ps(vertices2[i].y), localY));
        // Strict, so the first of several equally deep vertices wins in each lane.
        const __m128i less = _mm_castps_si128(_mm_cmplt_ps(d, minDot));
        minDot = _mm_min_ps(d, minDot);  // d < minDot ? d : minDot, as the scalar search keeps it
        // Selects by mask: lanes where less is all ones take i, the others keep their earlier
        // index.
        index = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi32(i)), _mm_andnot_si128(less, index));
    }

    // dot(v2 - v1, normal) per lane, v2 being each lane's deepest vertex.
    alignas(16) int32_t indices[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(indices), index);
    const ktWorldLanes& world2 = *placed2.world;
    // The lanes start one entry early, so the + 1 makes element 0 the wanted vertex: index 3 reads
    // vertexX(4)[0], which is vertex 3.
    const __m128 v2x = _mm_setr_ps(world2.vertexX(indices[0] + 1)[0], world2.vertexX(indices[1] + 1)[0],
                                   world2.vertexX(indices[2] + 1)[0], world2.vertexX(indices[3] + 1)[0]);
    const __m128 v2y = _mm_setr_ps(world2.vertexY(indices[0] + 1)[0], world2.vertexY(indices[1] + 1)[0],
                                   world2.vertexY(indices[2] + 1)[0], world2.vertexY(indices[3] + 1)[0]);
    // Loaded with the same offset as the normals, so each lane subtracts the first vertex of its
    // own edge.
    const __m128 dx = _mm_sub_ps(v2x, _mm_loadu_ps(world1.vertexX(edge)));
    const __m128 dy = _mm_sub_ps(v2y, _mm_loadu_ps(world1.vertexY(edge)));
    _mm_storeu_ps(separations, _mm_add_ps(_mm_mul_ps(dx, nx), _mm_mul_ps(dy, ny)));
}

// Lane 1 holds the edge itself; the neighbours' results are dropped.
float separationOfEdge(const PlacedPolygon& placed1, int edge1, const PlacedPolygon& placed2,
                       const ktTransform& xf2) {
    float separations[4];
    separationsAround(separations, placed1, edge1, placed2, xf2);
    return separations[1];
}

// Starts at the edge facing the other polygon's centroid and climbs to neighbours while the
// separation grows. As soon as a positive separation turns up it is returned without setting
// edgeIndex, so callers must check the sign before using the index.
float maxSeparation(int& edgeIndex, const PlacedPolygon& placed1, const ktTransform& xf1,
                    const PlacedPolygon& placed2, const ktTransform& xf2) {
    const ktPolygon* poly1 = placed1.poly;
    int count1 = poly1->vertexCount;
    const std::vector<ktVec2>& normals1 = poly1->normals;

    ktVec2 d = placed2.world->centroid - placed1.world->centroid;
    // Rotating the direction once lets the loop use the local normals directly.
    ktVec2 dLocal1 = mulT(xf1.rotation, d);

    int edge = 0;
    float maxDot = -maxFloat;
    for (int i = 0; i < count1; ++i) {
        float dt = dot(normals1[i], dLocal1);
        if (dt > maxDot) {
            maxDot = dt;
            edge = i;
        }
    }

    // The edge and both neighbours in one pass (the fourth lane, edge + 2, is not used).
    int prevEdge = wrapIndex(edge - 1, count1);
    int nextEdge = wrapIndex(edge + 1, count1);
    float separations[4];
    separationsAround(separations, placed1, edge, placed2, xf2);
    float s = separations[1];
    // One positive separation already proves the polygons apart, so the largest is not needed.
    if (s > 0.0f) {
        return s;
    }
    float sPrev = separations[0];
    if (sPrev > 0.0f) {
        return sPrev;
    }
    float sNext = separations[2];
    if (sNext > 0.0f) {
        return sNext;
    }

    // Climb towards the neighbour with the larger separation.
    int bestEdge;
    float bestSeparation;
    int direction;
    // When both neighbours beat the current edge equally, the second branch takes the next one.
    // When neither beats it, the current edge is the answer.
    if (sPrev > s && sPrev > sNext) {
        direction = -1;
        bestEdge = prevEdge;
        bestSeparation = sPrev;
    } else if (sNext > s) {
        direction = 1;
        bestEdge = nextEdge;
        bestSeparation = sNext;
    } else {
        edgeIndex = edge;
        return s;
    }

    // The loop goes on only while the separation strictly rises, so it cannot circle the polygon
    // forever. With 4 edges, bestEdge 3 and direction -1, it tries edge 2 next.
    for (;;) {
        edge = wrapIndex(bestEdge + direction, count1);
        s = separationOfEdge(placed1, edge, placed2, xf2);
        if (s > 0.0f) {
            return s;
        }
        if (s > bestSeparation) {
            bestEdge = edge;
            bestSeparation = s;
        } else {
            break;
        }
    }

    edgeIndex = bestEdge;
    return bestSeparation;
}

// Picks the edge of polygon 2 whose normal is most opposed to the reference normal and writes its
// two ends, in world space, to c.
void incidentEdgeOf(ktClipVertex (&c)[2], const PlacedPolygon& placed1, int edge1, const PlacedPolygon& placed2,
                    const ktTransform& xf2) {
    const ktPolygon* poly2 = placed2.poly;
    ktVec2 normal1 = mulT(xf2.rotation, placed1.world->normal(edge1));

    const std::vector<ktVec2>& normals2 = poly2->normals;
    int count2 = poly2->vertexCount;
    int index = 0;
    // For a box and a reference normal of (1, 0) the dots are 1, 0, -1 and 0, so the face looking
    // along -x is chosen.
    float minDot = maxFloat;
    for (int i = 0; i < count2; ++i) {
        float d = dot(normal1, normals2[i]);
        if (d < minDot) {
            minDot = d;
            index = i;
        }
    }

    int i1 = index;
    int i2 = wrapIndex(i1 + 1, count2);
    c[0].point = placed2.world->vertex(i1);
    // The id combines the reference edge, the incident vertex and which end this is, so the two
    // contacts differ.
    c[0].id = ktContactID(featureIndex(edge1), featureIndex(i1), 0, 0);
    c[1].point = placed2.world->vertex(i2);
    c[1].id = ktContactID(featureIndex(edge1), featureIndex(i2), 1, 0);
}

}  // namespace

// edge1 must be a valid edge of poly1. The result is negative while poly2 reaches behind that
// edge.
float edgeSeparation(const ktPolygon* poly1, const ktTransform& xf1, int edge1, const ktPolygon* poly2,
                     const ktTransform& xf2) {
    const PlacedPair pair(poly1, xf1, poly2, xf2);
    return separationOfEdge(pair.first, edge1, pair.second, xf2);
}

// edgeIndex is left as it was when the result is positive.
float findMaxSeparation(int& edgeIndex, const ktPolygon* poly1, const ktTransform& xf1, const ktPolygon* poly2,
                        const ktTransform& xf2) {
    const PlacedPair pair(poly1, xf1, poly2, xf2);
    return maxSeparation(edgeIndex, pair.first, xf1, pair.second, xf2);
}

void findIncidentEdge(ktClipVertex (&c)[2], const ktPolygon* poly1, const ktTransform& xf1, int edge1,
                      const ktPolygon* poly2, const ktTransform& xf2) {
    const PlacedPair pair(poly1, xf1, poly2, xf2);
    incidentEdgeOf(c, pair.first, edge1, pair.second, xf2);
}

// Keeps the part of the segment where dot(normal, point) is at most offset and returns the number
// of points written. That is two at most, since a crossing is added only when one end was dropped.
// vOut must not be vIn, which is still read after the first write.
int clipSegmentToLine(ktClipVertex (&vOut)[2], const ktClipVertex (&vIn)[2], const ktVec2& normal, float offset) {
    int count = 0;
    float d0 = dot(normal, vIn[0].point) - offset;
    float d1 = dot(normal, vIn[1].point) - offset;

    if (d0 <= 0.0f) {
        vOut[count++] = vIn[0];
    }
    if (d1 <= 0.0f) {
        vOut[count++] = vIn[1];
    }

    // The ends lie on opposite sides: add the crossing point.
    if (d0 * d1 < 0.0f) {
        // Opposite signs keep the divisor away from zero. With d0 = -1 and d1 = 3, t is 0.25, a
        // quarter of the way from the first end.
        float t = d0 / (d0 - d1);
        vOut[count].point = vIn[0].point + t * (vIn[1].point - vIn[0].point);
        // The crossing inherits the id of the end it replaces, so it stays distinct from the end
        // that was kept.
        vOut[count].id = d0 > 0.0f ? vIn[0].id : vIn[1].id;
        ++count;
    }
    return count;
}

// The count is cleared first, so the early returns below report no contact. Anchors and normal are
// given in terms of A and B, whichever of them becomes the reference.
void collidePolygons(ktManifold& manifold, const ktPolygon* polyA, const ktPolygon* polyB) {
    manifold.pointCount = 0;
    const ktTransform& xfA = polyA->body->transform;
    const ktTransform& xfB = polyB->body->transform;
    const PlacedPolygon placedA = placedByCache(polyA, xfA);
    const PlacedPolygon placedB = placedByCache(polyB, xfB);

    int edgeA = 0;
    float separationA = maxSeparation(edgeA, placedA, xfA, placedB, xfB);
    if (separationA > 0.0f) {
        return;
    }
    int edgeB = 0;
    float separationB = maxSeparation(edgeB, placedB, xfB, placedA, xfA);
    if (separationB > 0.0f) {
        return;
    }

    // Chosen by reference, so that the choice selects addresses instead of copying.
    const bool referenceB = separationB > referenceRelativeTolerance * separationA + referenceAbsoluteTolerance;
    // From here on, 1 stands for the reference polygon and 2 for the incident one.
    const PlacedPolygon& placed1 = referenceB ? placedB : placedA;
    const PlacedPolygon& placed2 = referenceB ? placedA : placedB;
    const ktTransform& xf1 = referenceB ? xfB : xfA;
    const ktTransform& xf2 = referenceB ? xfA : xfB;
    const int edge1 = referenceB ? edgeB : edgeA;
    const int32_t flip = referenceB ? 1 : 0;

    ktClipVertex incidentEdge[2];
    incidentEdgeOf(incidentEdge, placed1, edge1, placed2, xf2);

    const ktPolygon* poly1 = placed1.poly;

    const int edge1End = wrapIndex(edge1 + 1, poly1->vertexCount);
    ktVec2 sideNormal = mul(xf1.rotation, poly1->vertices[edge1End] - poly1->vertices[edge1]);
    sideNormal.normalize();
    // A quarter turn clockwise: an edge running along (0, 1) gets the front normal (1, 0), which
    // points outwards when the vertices run counter-clockwise.
    ktVec2 frontNormal(sideNormal.y, -sideNormal.x);
    const ktVec2 v11 = placed1.world->vertex(edge1);
    const ktVec2 v12 = placed1.world->vertex(edge1End);

    float frontOffset = dot(frontNormal, v11);
    // Negated because the first side plane faces along -sideNormal; clipping against it keeps
    // points at or beyond v11 in the edge direction.
    float sideOffset1 = -dot(sideNormal, v11);
    float sideOffset2 = dot(sideNormal, v12);

    // Clip the incident edge to the side planes of the reference edge.
    ktClipVertex clipPoints1[2];
    ktClipVertex clipPoints2[2];
    // Fewer than two points means that no stretch of the incident edge lies within this side
    // plane.
    if (clipSegmentToLine(clipPoints1, incidentEdge, -sideNormal, sideOffset1) < 2) {
        return;
    }
    if (clipSegmentToLine(clipPoints2, clipPoints1, sideNormal, sideOffset2) < 2) {
        return;
    }

    // frontNormal points away from the reference polygon, so it is reversed when B is the
    // reference to keep the normal running from A to B.
    manifold.normal = flip != 0 ? -frontNormal : frontNormal;

    int pointCount = 0;
    for (const ktClipVertex& cv : clipPoints2) {
        float separation = dot(frontNormal, cv.point) - frontOffset;
        // A clipped point in front of the reference face does not touch it. Either point may be
        // dropped, so pointCount advances separately from the loop.
        if (separation > 0.0f) {
            continue;
        }
        ktManifoldPoint& mp = manifold.points[pointCount];
        mp.separation = separation;
        mp.localAnchor1 = mulT(xfA, cv.point);
        mp.localAnchor2 = mulT(xfB, cv.point);
        mp.id = cv.id;
        // Marks the swapped roles in the id, so a contact found with B as reference differs from
        // one with the same indices found with A.
        mp.id.flipped = flip;
        ++pointCount;
    }
    manifold.pointCount = pointCount;
}

// Treats the particle as a small circle of radius pr and writes penetration and normal only on a
// hit.
bool collidePolyParticle(const ktPolygon* polygon, const ktFluidParticle* particle, ktVec2& penetration,
                         ktVec2& normal) {
    const ktTransform& xf = polygon->body->transform;
    const float pr = particle->radius;
    // Takes the centre into the polygon's frame, undoing the translation before the rotation.
    ktVec2 q = mulT(xf.rotation, particle->position - xf.position);

    float separation = -maxFloat;
    int index = 0;
    for (int i = 0; i < polygon->vertexCount; ++i) {
        auto k = static_cast<size_t>(i);
        float s = dot(polygon->normals[k], q - polygon->vertices[k]);
        // Strict, so a particle that just touches a face still passes this test.
        if (s > pr) {
            return false;
        }
        if (s > separation) {
            separation = s;
            index = i;
        }
    }

    if (separation < floatEpsilon) {
        // The centre is inside: leave through the face it is least deep behind.
        normal = mul(xf.rotation, polygon->normals[static_cast<size_t>(index)]);
        // With the centre 0.1 behind the face and a radius of 0.05, this is the normal times
        // -0.15; subtracting it from the position leaves the centre 0.05 in front of the face.
        penetration = normal * (separation - pr);
        return true;
    }

    ktVec2 a = polygon->vertices[static_cast<size_t>(index)];
    ktVec2 b = polygon->vertices[static_cast<size_t>(index + 1 < polygon->vertexCount ? index + 1 : 0)];
    ktVec2 e = b - a;
    float edgeLength = e.normalize();
    float u = dot(q - a, e);
    // Assumes the nearest point is inside the edge; the branches below replace it with an end when
    // u falls outside 0 to edgeLength.
    ktVec2 nearest = a + u * e;
    if (u <= 0.0f) {
        nearest = a;
    } else if (u >= edgeLength) {
        nearest = b;
    }

    ktVec2 d = q - nearest;
    float dist = d.normalize();
    // Past a corner the centre can be within pr of both face lines and still farther than pr from
    // the vertex.
    if (dist > pr) {
        return false;
    }
    // d was measured in the polygon's frame, so it is rotated back to give a world normal.
    normal = mul(xf.rotation, d);
    penetration = normal * (dist - pr);
    return true;
}
