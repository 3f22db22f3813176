#include "kinetra/collision/shapes/ktWorldLanes.h"

#include "kinetra/collision/shapes/ktPolygon.h"

void ktWorldLanes::resize(size_t vertexCount) {
    stride = vertexCount + 3;
    storage.assign(4 * stride, 0.0f);
}

void ktWorldLanes::place(const ktPolygon& polygon, const ktTransform& transform) {
    // Only a polygon whose vertex arrays were replaced after its construction resizes the storage here.
    const size_t n = polygon.vertices.size();
    if (stride != n + 3 || polygon.normals.size() != n) {
        resize(n);
    }
    float* x = storage.data();
    float* y = x + stride;
    float* u = y + stride;
    float* w = u + stride;
    for (size_t i = 0; i < n; ++i) {
        const ktVec2 v = mul(transform, polygon.vertices[i]);
        const ktVec2 normal = mul(transform.rotation, polygon.normals[i]);
        x[i + 1] = v.x;
        y[i + 1] = v.y;
        u[i + 1] = normal.x;
        w[i + 1] = normal.y;
    }
    // The wrapped entries: vertex n - 1 before vertex 0, vertices 0 and 1 after vertex n - 1.
    for (size_t k : {size_t{0}, n + 1, n + 2}) {
        const size_t from = n > 0 ? 1 + (k + n - 1) % n : k;
        x[k] = x[from];
        y[k] = y[from];
        u[k] = u[from];
        w[k] = w[from];
    }
    centroid = mul(transform, polygon.centroid);
}
