#pragma once

#include <cstddef>
#include <vector>

#include "kinetra/common/ktMath.h"

class ktPolygon;

// A polygon's world vertices and edge normals at one transform as four float arrays (vertex x and y,
// normal x and y) in which entry k holds vertex or normal (k + n - 1) % n, for k < n + 3: an edge with the
// edges on both sides of it, or its two ends, are then one contiguous load, with no wrap-around to test.
class ktWorldLanes {
public:
    // Called at the polygon's construction, so that stepping does not allocate.
    void resize(size_t vertexCount);
    void place(const ktPolygon& polygon, const ktTransform& transform);

    ktVec2 vertex(int i) const { return {vertexX(i + 1)[0], vertexY(i + 1)[0]}; }
    ktVec2 normal(int i) const { return {normalX(i + 1)[0], normalY(i + 1)[0]}; }
    // Entry k of the wrapped arrays (vertex or normal k - 1).
    const float* vertexX(int k) const { return storage.data() + k; }
    const float* vertexY(int k) const { return storage.data() + stride + k; }
    const float* normalX(int k) const { return storage.data() + 2 * stride + k; }
    const float* normalY(int k) const { return storage.data() + 3 * stride + k; }

    ktVec2 centroid;

private:
    std::vector<float> storage;
    size_t stride = 0;
};
