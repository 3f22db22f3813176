/*
 * Measures the gap between the cores of two shapes and finds the closest point on each. The entry
 * point picks a routine by shape type: two circles are solved directly, while pairs with a polygon
 * go through an iterative simplex search. Each round of the search adds the support point farthest
 * along the current gap, then a segment or triangle solver drops the entries that no longer matter
 * and updates the closest points. A circle against a polygon is searched as a bare point, and its
 * core radius is taken off afterwards.
 */
#include "kinetra/collision/pairwise/ktDistance.h"

#include <cmath>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"

namespace {

// Bounds the search when rounding stops it from settling; the result is then the gap measured at
// the start of the last round.
constexpr int maxIterations = 20;
// Relative tolerance of the simplex tests.
constexpr float relativeTolerance = 100.0f * floatEpsilon;

// The core of a polygon as seen by the simplex search.
struct PolygonCore {
    const ktPolygon* polygon;
    ktVec2 firstVertex(const ktTransform& xf) const { return polygon->firstVertex(xf); }
    ktVec2 support(const ktTransform& xf, const ktVec2& d) const { return polygon->support(xf, d); }
};

// A single world point (a circle's centre) as seen by the simplex search.
struct PointCore {
    ktVec2 point;
    ktVec2 firstVertex(const ktTransform&) const { return point; }
    ktVec2 support(const ktTransform&, const ktVec2&) const { return point; }
};

// The three arrays describe one entry per index, so they must be moved together or points[i] would
// no longer match its two support points.
void moveEntry(ktVec2 (&p1s)[3], ktVec2 (&p2s)[3], ktVec2 (&points)[3], int from, int to) {
    p1s[to] = p1s[from];
    p2s[to] = p2s[from];
    points[to] = points[from];
}

// Core2 only has to offer firstVertex and support, which lets a polygon and a single point share
// this loop.
template <typename Core2>
float distanceToCore(ktVec2& x1, ktVec2& x2, const ktPolygon* polygon1, const ktTransform& xf1,
                     const Core2& core2, const ktTransform& xf2) {
    ktVec2 p1s[3];
    ktVec2 p2s[3];
    ktVec2 points[3];
    int count = 0;

    x1 = polygon1->firstVertex(xf1);
    x2 = core2.firstVertex(xf2);

    float vSqr = 0.0f;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        ktVec2 v = x2 - x1;
        // v runs from shape 1 to shape 2, so the supports are taken along v on shape 1 and against
        // it on shape 2, where the shapes face each other.
        ktVec2 w1 = polygon1->support(xf1, v);
        ktVec2 w2 = core2.support(xf2, -v);
        vSqr = dot(v, v);
        ktVec2 w = w2 - w1;
        float vw = dot(v, w);
        // vSqr - vw bounds how much the gap can still shrink. With v = (10, 0) and w = (9.95, 3)
        // it is 100 - 99.5 = 0.5, within 1, so 10 is accepted. A zero v also stops here, and a
        // repeated support point means no more progress.
        if (vSqr - vw <= 0.01f * vSqr || isDuplicateSupportPoint(w, points, count)) {
            if (count == 0) {
                x1 = w1;
                x2 = w2;
            }
            return std::sqrt(vSqr);
        }

        p1s[count] = w1;
        p2s[count] = w2;
        points[count] = w;
        switch (count) {
        case 0:
            x1 = w1;
            x2 = w2;
            count = 1;
            break;
        case 1:
            count = solveSegmentSimplex(x1, x2, p1s, p2s, points);
            break;
        default:
            count = solveTriangleSimplex(x1, x2, p1s, p2s, points);
            break;
        }

        if (count == 3) {
            return 0.0f;
        }

        // The largest entry sets the scale, so the test below is relative to the size of the
        // simplex.
        float maxSqr = -maxFloat;
        for (int i = 0; i < count; ++i) {
            maxSqr = ktMax(maxSqr, dot(points[i], points[i]));
        }
        // The closest point is the origin to within rounding.
        if (vSqr <= relativeTolerance * maxSqr) {
            // The solver has just moved x1 and x2, so vSqr is out of date and the length is taken
            // afresh.
            return length(x2 - x1);
        }
    }
    return std::sqrt(vSqr);
}

}  // namespace

bool isDuplicateSupportPoint(const ktVec2& w, const ktVec2 (&points)[3], int count) {
    for (int i = 0; i < count; ++i) {
        const ktVec2& p = points[i];
        // The added 1 keeps the tolerance from vanishing for coordinates near zero.
        if (std::fabs(w.x - p.x) < relativeTolerance * (ktMax(std::fabs(w.x), std::fabs(p.x)) + 1.0f) &&
            std::fabs(w.y - p.y) < relativeTolerance * (ktMax(std::fabs(w.y), std::fabs(p.y)) + 1.0f)) {
            return true;
        }
    }
    return false;
}

// Projects the origin onto the segment from entry 1 to entry 0. For points[1] = (-1, 3) and
// points[0] = (4, 3), lambda is 1 of length 5, so 0.2, giving the difference (0, 3). Entry 0 alone
// needs no test, because the search admits entry 1 only if it lies closer to the origin along v.
int solveSegmentSimplex(ktVec2& x1, ktVec2& x2, ktVec2 (&p1s)[3], ktVec2 (&p2s)[3], ktVec2 (&points)[3]) {
    ktVec2 r = -points[1];
    ktVec2 d = points[0] - points[1];
    float length = d.normalize();
    float lambda = dot(r, d);
    if (lambda <= 0.0f || length < floatEpsilon) {
        // The new vertex alone is closest.
        x1 = p1s[1];
        x2 = p2s[1];
        moveEntry(p1s, p2s, points, 1, 0);
        return 1;
    }

    lambda /= length;
    x1 = p1s[1] + lambda * (p1s[0] - p1s[1]);
    x2 = p2s[1] + lambda * (p2s[0] - p2s[1]);
    return 2;
}

// The edge a-b and the vertices a and b need no test: the previous iteration already put the origin
// beyond them.
int solveTriangleSimplex(ktVec2& x1, ktVec2& x2, ktVec2 (&p1s)[3], ktVec2 (&p2s)[3], ktVec2 (&points)[3]) {
    ktVec2 a = points[0];
    ktVec2 b = points[1];
    ktVec2 c = points[2];

    ktVec2 ab = b - a;
    ktVec2 ac = c - a;
    ktVec2 bc = c - b;

    // These place the origin's projection along a-c and b-c, measured from each end. tn + td is
    // the squared length of a-c, so tn / (tn + td) is the fraction of the way from a to c.
    float tn = -dot(a, ac);
    float td = dot(c, ac);
    float un = -dot(b, bc);
    float ud = dot(c, bc);

    // Vertex c.
    if (td <= 0.0f && ud <= 0.0f) {
        x1 = p1s[2];
        x2 = p2s[2];
        moveEntry(p1s, p2s, points, 2, 0);
        return 1;
    }

    // Multiplying by n makes the signs below independent of the winding: a value at or below zero
    // puts the origin on or outside that edge.
    float n = cross(ab, ac);

    // Edge b-c.
    float va = n * cross(b, c);
    if (va <= 0.0f && un >= 0.0f && ud >= 0.0f && un + ud > 0.0f) {
        float lambda = un / (un + ud);
        x1 = p1s[1] + lambda * (p1s[2] - p1s[1]);
        x2 = p2s[1] + lambda * (p2s[2] - p2s[1]);
        // c takes the slot of a, the vertex not on this edge, so slots 0 and 1 are filled and the
        // next entry goes into 2.
        moveEntry(p1s, p2s, points, 2, 0);
        return 2;
    }

    // Edge a-c.
    float vb = n * cross(c, a);
    if (vb <= 0.0f && tn >= 0.0f && td >= 0.0f && tn + td > 0.0f) {
        float lambda = tn / (tn + td);
        x1 = p1s[0] + lambda * (p1s[2] - p1s[0]);
        x2 = p2s[0] + lambda * (p2s[2] - p2s[0]);
        moveEntry(p1s, p2s, points, 2, 1);
        return 2;
    }

    // Inside: barycentric weights from the signed areas.
    float vc = n * cross(a, b);
    // The three areas sum to n squared. For a = (-1, -1), b = (1, -1), c = (0, 1) they are 4, 4
    // and 8, so the weights are 0.25, 0.25 and 0.5.
    float denominator = 1.0f / (va + vb + vc);
    float u = va * denominator;
    float s = vb * denominator;
    float t = 1.0f - u - s;
    x1 = u * p1s[0] + s * p1s[1] + t * p1s[2];
    x2 = u * p2s[0] + s * p2s[1] + t * p2s[2];
    return 3;
}

float distanceCircles(ktVec2& x1, ktVec2& x2, const ktCircle* circle1, const ktTransform& xf1,
                      const ktCircle* circle2, const ktTransform& xf2) {
    ktVec2 p1 = mul(xf1, circle1->localPosition);
    ktVec2 p2 = mul(xf2, circle2->localPosition);
    ktVec2 d = p2 - p1;
    float dSqr = dot(d, d);
    float r1 = circle1->radius - toiSlop;
    float r2 = circle2->radius - toiSlop;
    float r = r1 + r2;
    // Core radii 1 and 2 with centres 5 apart leave a gap of 2.
    if (dSqr > r * r) {
        float dLen = d.normalize();
        x1 = p1 + r1 * d;
        x2 = p2 - r2 * d;
        return dLen - r;
    }
    if (dSqr > floatEpsilon * floatEpsilon) {
        d.normalize();
        x1 = p1 + r1 * d;
        x2 = x1;
        return 0.0f;
    }
    // Coinciding centres give no direction to normalize, so the centre itself serves as the
    // contact point.
    x1 = p1;
    x2 = x1;
    return 0.0f;
}

float distancePolygonCircle(ktVec2& x1, ktVec2& x2, const ktPolygon* polygon, const ktTransform& xf1,
                            const ktCircle* circle, const ktTransform& xf2) {
    ktVec2 c = mul(xf2, circle->localPosition);
    float dist = distanceToCore(x1, x2, polygon, xf1, PointCore{c}, xf2);
    x2 = c;
    float r = circle->radius - toiSlop;
    // Past this test dist is the distance to the centre: 5 with a core radius of 2 becomes 3, and
    // x2 moves 2 towards x1.
    if (dist > r) {
        dist -= r;
        ktVec2 d = x2 - x1;
        d.normalize();
        x2 -= r * d;
        return dist;
    }
    x2 = x1;
    return 0.0f;
}

float distancePolygons(ktVec2& x1, ktVec2& x2, const ktPolygon* polygon1, const ktTransform& xf1,
                       const ktPolygon* polygon2, const ktTransform& xf2) {
    return distanceToCore(x1, x2, polygon1, xf1, PolygonCore{polygon2}, xf2);
}

float distance(ktVec2& x1, ktVec2& x2, const ktShape* shape1, const ktTransform& xf1, const ktShape* shape2,
               const ktTransform& xf2) {
    // The casts below rely on the type tag matching the real class.
    ktShapeType type1 = shape1->type;
    ktShapeType type2 = shape2->type;
    if (type1 == ktShapeType::circle && type2 == ktShapeType::circle) {
        return distanceCircles(x1, x2, static_cast<const ktCircle*>(shape1), xf1, static_cast<const ktCircle*>(shape2),
                               xf2);
    }
    if (type1 == ktShapeType::polygon && type2 == ktShapeType::circle) {
        return distancePolygonCircle(x1, x2, static_cast<const ktPolygon*>(shape1), xf1,
                                     static_cast<const ktCircle*>(shape2), xf2);
    }
    if (type1 == ktShapeType::circle && type2 == ktShapeType::polygon) {
        // Swapped so that x1 still lies on shape 1.
        return distancePolygonCircle(x2, x1, static_cast<const ktPolygon*>(shape2), xf2,
                                     static_cast<const ktCircle*>(shape1), xf1);
    }
    if (type1 == ktShapeType::polygon && type2 == ktShapeType::polygon) {
        return distancePolygons(x1, x2, static_cast<const ktPolygon*>(shape1), xf1,
                                static_cast<const ktPolygon*>(shape2), xf2);
    }
    return 0.0f;
}
