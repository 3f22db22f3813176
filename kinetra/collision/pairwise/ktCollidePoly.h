#pragma once

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktFluidParticle;
class ktPolygon;

// Separation along poly1's edge normal edge1 of poly2's deepest vertex.
float edgeSeparation(const ktPolygon* poly1, const ktTransform& xf1, int edge1, const ktPolygon* poly2,
                     const ktTransform& xf2);

// Largest edge separation of poly1 against poly2, searched from the edge facing poly2's centroid.
// edgeIndex is left alone when a separating edge is found (the result is then positive).
float findMaxSeparation(int& edgeIndex, const ktPolygon* poly1, const ktTransform& xf1, const ktPolygon* poly2,
                        const ktTransform& xf2);

// The edge of poly2 most anti-parallel to poly1's edge edge1, as two world clip vertices.
void findIncidentEdge(ktClipVertex (&c)[2], const ktPolygon* poly1, const ktTransform& xf1, int edge1,
                      const ktPolygon* poly2, const ktTransform& xf2);

// Keeps the part of the segment vIn with normal · p <= offset; returns the number of points written.
int clipSegmentToLine(ktClipVertex (&vOut)[2], const ktClipVertex (&vIn)[2], const ktVec2& normal, float offset);

// Reads the transforms of the polygons' bodies; works on the real vertices, not the cores.
void collidePolygons(ktManifold& manifold, const ktPolygon* polyA, const ktPolygon* polyB);

// The particle as a disc of its own radius: true when it overlaps the polygon, with the normal pointing
// out of the polygon and the penetration to subtract from the particle's position so that the disc just
// touches the surface. Penetration and normal are left alone when there is no hit.
bool collidePolyParticle(const ktPolygon* polygon, const ktFluidParticle* particle, ktVec2& penetration,
                         ktVec2& normal);
