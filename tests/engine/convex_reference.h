#pragma once

#include <algorithm>
#include <vector>

#include "kinetra/common/ktMath.h"

// Brute-force geometry on world-space convex outlines (counter-clockwise), kept independent of the
// engine's routines so that tests can check them against it.

inline float pointSegmentDistance(const ktVec2& p, const ktVec2& a, const ktVec2& b) {
    ktVec2 ab = b - a;
    float t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0f, 1.0f);
    return length(p - (a + t * ab));
}

inline bool containsPoint(const std::vector<ktVec2>& outline, const ktVec2& p) {
    for (size_t i = 0; i < outline.size(); ++i) {
        const ktVec2& a = outline[i];
        const ktVec2& b = outline[(i + 1) % outline.size()];
        if (cross(b - a, p - a) < 0.0f) {
            return false;
        }
    }
    return true;
}

inline float pointOutlineDistance(const std::vector<ktVec2>& outline, const ktVec2& p) {
    if (containsPoint(outline, p)) {
        return 0.0f;
    }
    float best = maxFloat;
    for (size_t i = 0; i < outline.size(); ++i) {
        best = std::min(best, pointSegmentDistance(p, outline[i], outline[(i + 1) % outline.size()]));
    }
    return best;
}

// True when some edge of a has every point of b strictly outside its line.
inline bool hasSeparatingEdge(const std::vector<ktVec2>& a, const std::vector<ktVec2>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        ktVec2 e = a[(i + 1) % a.size()] - a[i];
        bool allOutside = true;
        for (const ktVec2& p : b) {
            allOutside = allOutside && cross(e, p - a[i]) < 0.0f;
        }
        if (allOutside) {
            return true;
        }
    }
    return false;
}

inline bool outlinesSeparated(const std::vector<ktVec2>& a, const std::vector<ktVec2>& b) {
    return hasSeparatingEdge(a, b) || hasSeparatingEdge(b, a);
}

// Separated convex outlines are closest at a vertex of one against an edge of the other.
inline float outlineDistance(const std::vector<ktVec2>& a, const std::vector<ktVec2>& b) {
    if (!outlinesSeparated(a, b)) {
        return 0.0f;
    }
    float best = maxFloat;
    for (const ktVec2& p : a) {
        best = std::min(best, pointOutlineDistance(b, p));
    }
    for (const ktVec2& p : b) {
        best = std::min(best, pointOutlineDistance(a, p));
    }
    return best;
}
