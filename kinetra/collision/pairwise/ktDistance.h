#pragma once

#include "kinetra/common/ktMath.h"

class ktShape;
class ktCircle;
class ktPolygon;

// Distance between the cores of two shapes placed at xf1 and xf2, with the closest point of each core
// (x1 on shape 1, x2 on shape 2). 0 when the cores touch or overlap; pairs it cannot measure (any
// shape that is neither a circle nor a polygon) give 0 and leave x1 and x2 unchanged.
float distance(ktVec2& x1, ktVec2& x2, const ktShape* shape1, const ktTransform& xf1, const ktShape* shape2,
               const ktTransform& xf2);

float distanceCircles(ktVec2& x1, ktVec2& x2, const ktCircle* circle1, const ktTransform& xf1,
                      const ktCircle* circle2, const ktTransform& xf2);
float distancePolygonCircle(ktVec2& x1, ktVec2& x2, const ktPolygon* polygon, const ktTransform& xf1,
                            const ktCircle* circle, const ktTransform& xf2);
// Gilbert-Johnson-Keerthi on the core polygons.
float distancePolygons(ktVec2& x1, ktVec2& x2, const ktPolygon* polygon1, const ktTransform& xf1,
                       const ktPolygon* polygon2, const ktTransform& xf2);

// Steps of the simplex search. A simplex entry i is the support point p1s[i] of shape 1, p2s[i] of
// shape 2 and their difference points[i] = p2s[i] - p1s[i].
bool isDuplicateSupportPoint(const ktVec2& w, const ktVec2 (&points)[3], int count);
// Entry 1 was just added; returns the new entry count and writes the closest points.
int solveSegmentSimplex(ktVec2& x1, ktVec2& x2, ktVec2 (&p1s)[3], ktVec2 (&p2s)[3], ktVec2 (&points)[3]);
// Entry 2 was just added; 3 means the origin lies inside the triangle.
int solveTriangleSimplex(ktVec2& x1, ktVec2& x2, ktVec2 (&p1s)[3], ktVec2 (&p2s)[3], ktVec2 (&points)[3]);
