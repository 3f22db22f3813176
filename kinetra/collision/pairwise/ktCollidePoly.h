#pragma once

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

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
