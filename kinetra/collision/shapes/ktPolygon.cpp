/*
 * Turns a counter-clockwise vertex list into a checked convex shape and answers geometric queries
 * on it. The constructor derives normals first, validates with them, and only then computes the
 * centroid, the oriented box and the core vertices, since each later stage divides by quantities
 * the checks keep away from zero. Queries bring points and directions into the body's frame, work
 * on the stored local data and transform the result back. Box computation uses the oriented box,
 * support and sweep radius use the core, and the point and segment tests use the full outline.
 */
#include "kinetra/collision/shapes/ktPolygon.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "kinetra/dynamics/ktBody.h"

namespace {
constexpr float oneThird = 0.33333334f;
// A later edge direction replaces the box only when it is clearly smaller, so the earliest edge wins ties.
constexpr float obbImprovement = 0.95f;

ktVec2 unit(ktVec2 v) {
    v.normalize();
    return v;
}

ktMat2x2 mul(const ktMat2x2& a, const ktMat2x2& b) { return {mul(a, b.col1), mul(a, b.col2)}; }

int wrapNext(int i, int count) { return i + 1 < count ? i + 1 : 0; }
}  // namespace

ktPolyDef::ktPolyDef(float density_, std::vector<ktVec2> vertices_) : vertices(std::move(vertices_)) {
    density = density_;
    type = ktShapeType::polygon;
}

void ktPolyDef::setAsBox(float halfWidth, float halfHeight) {
    vertices.resize(4);
    vertices[0] = {-halfWidth, -halfHeight};
    vertices[1] = {halfWidth, -halfHeight};
    vertices[2] = {halfWidth, halfHeight};
    vertices[3] = {-halfWidth, halfHeight};
}

void ktPolyDef::setAsBox(float halfWidth, float halfHeight, ktVec2 center, float angle) {
    setAsBox(halfWidth, halfHeight);
    ktTransform xf;
    xf.set(center, angle);
    for (ktVec2& v : vertices) {
        v = mul(xf, v);
    }
}

ktPolygon::ktPolygon(const ktShapeDef& def) : ktShape(def, ktShapeType::polygon) {
    // A definition that claims to be a polygon but is not one fails here (std::bad_cast).
    const auto& polyDef = dynamic_cast<const ktPolyDef&>(def);
    vertexCount = static_cast<int>(polyDef.vertices.size());
    vertices = polyDef.vertices;
    normals.resize(vertexCount);
    coreVertices.resize(vertexCount);
    // Sizes the lanes now, so that placing them during a step finds the storage ready.
    cachedLanes.resize(polyDef.vertices.size());

    for (int i = 0; i < vertexCount; ++i) {
        ktVec2 e = vertices[wrapNext(i, vertexCount)] - vertices[i];
        // Turning the edge clockwise gives the outward side for counter-clockwise order: a bottom
        // edge (1, 0) yields (0, -1).
        normals[i] = unit({e.y, -e.x});
    }

    // Every vertex off edge i must lie at least linearSlop behind that edge's line.
    for (int i = 0; i < vertexCount; ++i) {
        for (int j = 0; j < vertexCount; ++j) {
            // The edge's own two ends lie on its line at distance zero and would fail the test
            // below.
            if (j == i || j == wrapNext(i, vertexCount)) {
                continue;
            }
            if (dot(normals[i], vertices[j] - vertices[i]) > -linearSlop) {
                throw std::runtime_error("Polygon is non-conved, or too skinny");
            }
        }
    }

    // The turn from the last normal back to the first is not checked.
    for (int i = 1; i < vertexCount; ++i) {
        // Rounding can push the cross product of two unit vectors just past 1, where asin returns
        // NaN; a NaN would slip through the comparison below, hence the clamp.
        float s = ktClamp(cross(normals[i - 1], normals[i]), -1.0f, 1.0f);
        if (std::asin(static_cast<double>(s)) < angularSlop) {
            throw std::runtime_error("Polygon edges are almost parallel, or vertices are not counter-clockwise");
        }
    }

    // Two vertices fail the angle test above; one or none pass it but enclose no area, so their centroid
    // and mass would not be finite.
    if (vertexCount < 3) {
        throw std::runtime_error("Polygon needs at least three vertices");
    }

    centroid = computeCentroid(polyDef.vertices);
    computeOBB(obb, vertices);

    // Each core vertex is where the two edges meeting at vertex i cross once both are moved toiSlop inwards.
    for (int i = 0; i < vertexCount; ++i) {
        // Solves the two shifted edge lines as a 2x2 system relative to the centroid. For a square
        // with corners at ±1 and a slop of 0.04, vertex (-1, -1) has both distances equal to 0.96
        // and a determinant of 1, so its core vertex is (-0.96, -0.96).
        ktVec2 p = vertices[i] - centroid;
        const ktVec2& nPrev = normals[i > 0 ? i - 1 : vertexCount - 1];
        const ktVec2& nCur = normals[i];
        float dPrev = dot(nPrev, p) - toiSlop;
        float dCur = dot(nCur, p) - toiSlop;
        float invDet = 1.0f / (nPrev.x * nCur.y - nPrev.y * nCur.x);
        ktVec2 q((nCur.y * dPrev - nPrev.y * dCur) * invDet, (nPrev.x * dCur - nCur.x * dPrev) * invDet);
        coreVertices[i] = centroid + q;
    }
}

// refreshWorldCache compares only the transform recorded here, so editing vertices, normals or the
// centroid under an unchanged transform does not renew the lanes.
void ktPolygon::placeWorldCache(const ktTransform& transform) const {
    cachedLanes.place(*this, transform);
    cachedTransform = transform;
    cacheValid = true;
}

// Sums the signed triangles between the origin and each edge, weighting each triangle's centre by
// its area. Parts outside the outline cancel, so the origin may lie anywhere. The unit square with
// a corner at the origin gets areas 0, 0.5, 0.5, 0 and centroid (0.5, 0.5). The total area must
// not be zero.
ktVec2 computeCentroid(const std::vector<ktVec2>& vertices) {
    const ktVec2 r;
    float area = 0.0f;
    ktVec2 c;
    int count = static_cast<int>(vertices.size());
    for (int i = 0; i < count; ++i) {
        const ktVec2& p2 = vertices[i];
        const ktVec2& p3 = vertices[wrapNext(i, count)];
        float triangleArea = 0.5f * cross(p2 - r, p3 - r);
        area += triangleArea;
        c += triangleArea * oneThird * (r + p2 + p3);
    }
    return c * (1.0f / area);
}

// A smallest enclosing rectangle of a convex polygon has a side along one of its edges, so trying
// each edge direction is enough. The first vertex is appended to close the loop, which requires a
// list that is not empty.
void computeOBB(ktOBB& box, const std::vector<ktVec2>& vertices) {
    std::vector<ktVec2> p = vertices;
    p.push_back(vertices[0]);
    float minArea = maxFloat;
    int n = static_cast<int>(vertices.size());
    for (int i = 1; i <= n; ++i) {
        ktVec2 root = p[i - 1];
        ktVec2 ux = unit(p[i] - root);
        ktVec2 uy(-ux.y, ux.x);
        ktVec2 lower(maxFloat, maxFloat);
        ktVec2 upper(-maxFloat, -maxFloat);
        for (const ktVec2& point : p) {
            ktVec2 d = point - root;
            ktVec2 r(dot(ux, d), dot(uy, d));
            lower = ktMin(lower, r);
            upper = ktMax(upper, r);
        }
        float area = (upper.x - lower.x) * (upper.y - lower.y);
        // After a box of area 4, a later direction has to get below 3.8 to replace it.
        if (area < obbImprovement * minArea) {
            minArea = area;
            box.rotation = {ux, uy};
            // The midpoint was measured along ux and uy from root, so it is rotated back and
            // offset to reach the body's frame.
            box.center = root + mul(box.rotation, 0.5f * (lower + upper));
            box.extents = 0.5f * (upper - lower);
        }
    }
}

bool ktPolygon::testPoint(const ktTransform& transform, const ktVec2& point) const {
    ktVec2 q = mulT(transform, point);
    for (int i = 0; i < vertexCount; ++i) {
        // A point exactly on an edge gives zero and counts as inside.
        if (dot(normals[i], q - vertices[i]) > 0.0f) {
            return false;
        }
    }
    return true;
}

// Clips the segment against each edge's half-plane, narrowing the range lower to upper. For a
// square with corners at ±1 and a segment from (-3, 0) to (1, 0), the left edge gives -2 / -4, so
// lambda is 0.5 and the normal is (-1, 0).
ktSegmentCollide ktPolygon::testSegment(const ktTransform& transform, float& lambda, ktVec2& normal,
                                        const ktSegment& segment, float maxLambda) const {
    ktVec2 p1 = mulT(transform, segment.start);
    ktVec2 p2 = mulT(transform, segment.end);
    ktVec2 d = p2 - p1;
    float lower = 0.0f;
    float upper = maxLambda;
    int index = -1;
    for (int i = 0; i < vertexCount; ++i) {
        float numerator = dot(normals[i], vertices[i] - p1);
        float denominator = dot(normals[i], d);
        // Far out the products overflow; a NaN would pass every comparison below.
        if (!std::isfinite(numerator) || !std::isfinite(denominator)) {
            return ktSegmentCollide::miss;
        }
        if (denominator == 0.0f) {
            if (numerator < 0.0f) {
                return ktSegmentCollide::miss;  // parallel to this edge and outside it
            }
        } else if (denominator < 0.0f && numerator < lower * denominator) {
            lower = numerator / denominator;  // enters through this edge
            index = i;
        } else if (denominator > 0.0f && numerator < upper * denominator) {
            upper = numerator / denominator;  // leaves through this edge
        }
        if (upper < lower) {
            return ktSegmentCollide::miss;
        }
    }
    if (index >= 0) {
        lambda = lower;
        normal = mul(transform.rotation, normals[index]);
        return ktSegmentCollide::hit;
    }
    // No edge was entered after the start, so the segment begins inside or on the outline. The
    // caller's normal is left unwritten.
    lambda = 0.0f;
    return ktSegmentCollide::startsInside;
}

void ktPolygon::computeAABB(ktAABB& box, const ktTransform& transform) const {
    // Absolute values of the combined rotation add up each axis's reach: half extents (2, 1)
    // turned by 90 degrees become (1, 2). The result encloses the oriented box, so it can be
    // looser than the outline.
    ktVec2 h = mul(ktAbs(mul(transform.rotation, obb.rotation)), obb.extents);
    ktVec2 c = transform.position + mul(transform.rotation, obb.center);
    box.lower = c - h;
    box.upper = c + h;
}

void ktPolygon::computeSweptAABB(ktAABB& box, const ktTransform& transform1, const ktTransform& transform2) const {
    ktAABB box1;
    ktAABB box2;
    computeAABB(box1, transform1);
    computeAABB(box2, transform2);
    box.lower = ktMin(box1.lower, box2.lower);
    box.upper = ktMax(box1.upper, box2.upper);
}

// The center must be in the body's frame, like the core vertices, and the radius holds only for
// that center, so it has to be recomputed when the center moves.
void ktPolygon::updateSweepRadius(const ktVec2& center) {
    float farthestSquared = 0.0f;
    for (const ktVec2& v : coreVertices) {
        farthestSquared = ktMax(farthestSquared, lengthSquared(v - center));
    }
    sweepRadius = std::sqrt(farthestSquared);
}

// A fan of triangles from the body origin; the inertia is about that origin.
void ktPolygon::computeMass(ktMassData& massData) {
    const ktVec2 r;
    // This is the shape's own member, so it is reset or a second call would add to the first.
    area = 0.0f;
    ktVec2 c;
    float inertia = 0.0f;
    for (int i = 0; i < vertexCount; ++i) {
        const ktVec2& v1 = vertices[i];
        const ktVec2& v2 = vertices[wrapNext(i, vertexCount)];
        ktVec2 e1 = v1 - r;
        ktVec2 e2 = v2 - r;
        float D = e1.x * e2.y - e1.y * e2.x;
        float triangleArea = 0.5f * D;
        area += triangleArea;
        c += triangleArea * oneThird * (r + v1 + v2);
        // With r at the origin the r terms vanish. A unit square with a corner there sums to 2/3,
        // which is its inertia about that corner for density 1.
        float ix = oneThird * (0.25f * (e1.x * e1.x + e2.x * e1.x + e2.x * e2.x) + (r.x * e1.x + r.x * e2.x)) +
                   0.5f * (r.x * r.x);
        float iy = oneThird * (0.25f * (e1.y * e1.y + e2.y * e1.y + e2.y * e2.y) + (r.y * e1.y + r.y * e2.y)) +
                   0.5f * (r.y * r.y);
        inertia += D * (ix + iy);
    }
    massData.mass = density * area;
    // Divides by area rather than mass, so a shape with density 0 still gets a finite center.
    massData.center = c * (1.0f / area);
    massData.inertia = density * inertia;
}

// Reuses the array's storage, so a polygon triangulated every frame stops allocating after the first.
void ktPolygon::triangulate() {
    // The body must be set before this call, as it must for worldCenter and worldVertices.
    const ktTransform& xf = body->transform;
    ktVec2 center = mul(xf, centroid);
    triangles.clear();
    for (int i = 0; i < vertexCount; ++i) {
        ktTri2 tri;
        tri.a = center;
        tri.b = mul(xf, vertices[i]);
        tri.c = mul(xf, vertices[wrapNext(i, vertexCount)]);
        triangles.push_back(tri);
    }
}

ktVec2 ktPolygon::worldCenter() const { return mul(body->transform, centroid); }

std::vector<ktVec2> ktPolygon::worldVertices() const {
    std::vector<ktVec2> world(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        world[i] = mul(body->transform, vertices[i]);
    }
    return world;
}

// Rotating the direction into the body's frame once means only the winning vertex needs
// transforming. The direction need not have unit length, and on a tie the lowest index wins.
ktVec2 ktPolygon::support(const ktTransform& transform, const ktVec2& direction) const {
    ktVec2 d = mulT(transform.rotation, direction);
    int best = 0;
    float bestValue = dot(coreVertices[0], d);
    for (int i = 1; i < vertexCount; ++i) {
        float value = dot(coreVertices[i], d);
        if (value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return mul(transform, coreVertices[best]);
}
