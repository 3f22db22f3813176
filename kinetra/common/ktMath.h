/*
 * Supplies the small value types and inline arithmetic for planar rigid motion: vectors, matrices
 * stored by columns, a rigid transform and a sweep of the centre of mass. Points go from body to
 * world through mul and come back through mulT, which uses the transpose as the inverse and so
 * needs a pure rotation. A sweep holds a start and an end pose; getTransform blends them into an
 * origin transform, and advance moves the start forward along the same path.
 */
#pragma once

#include <cmath>

#include "kinetra/common/ktConstants.h"

// Value types of the engine. All arithmetic is in 32-bit floats.

struct ktVec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr ktVec2() = default;
    constexpr ktVec2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr ktVec2 make(float x, float y) { return {x, y}; }

    ktVec2& operator+=(const ktVec2& b) { x += b.x; y += b.y; return *this; }
    ktVec2& operator-=(const ktVec2& b) { x -= b.x; y -= b.y; return *this; }
    ktVec2& operator*=(float s) { x *= s; y *= s; return *this; }

    // Returns the length before normalising; tiny vectors are left as they are and give 0.
    float normalize() {
        float len = std::sqrt(x * x + y * y);
        if (len < floatEpsilon) {
            return 0.0f;
        }
        // The length is at least floatEpsilon here, so the division is finite; (3, 4) becomes
        // (0.6, 0.8) and 5 is returned.
        float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        return len;
    }
};

struct ktVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr ktVec3() = default;
    constexpr ktVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

inline constexpr ktVec2 operator+(const ktVec2& a, const ktVec2& b) { return {a.x + b.x, a.y + b.y}; }
inline constexpr ktVec2 operator-(const ktVec2& a, const ktVec2& b) { return {a.x - b.x, a.y - b.y}; }
inline constexpr ktVec2 operator-(const ktVec2& a) { return {-a.x, -a.y}; }
inline constexpr ktVec2 operator*(const ktVec2& a, float s) { return {a.x * s, a.y * s}; }
inline constexpr ktVec2 operator*(float s, const ktVec2& a) { return {s * a.x, s * a.y}; }
// Exact comparison without tolerance, so values that differ only by rounding are unequal.
inline constexpr bool operator==(const ktVec2& a, const ktVec2& b) { return a.x == b.x && a.y == b.y; }

inline constexpr float dot(const ktVec2& a, const ktVec2& b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise from a: (1, 0) with (0, 1) gives 1, and swapping the two
// gives -1.
inline constexpr float cross(const ktVec2& a, const ktVec2& b) { return a.x * b.y - a.y * b.x; }
// Turns a clockwise by 90 degrees and scales it by s: (1, 0) with s = 1 gives (0, -1). The
// overload with the scalar first turns the other way, so the argument order matters.
inline constexpr ktVec2 cross(const ktVec2& a, float s) { return {s * a.y, -s * a.x}; }
// Velocity of point a on a frame turning at rate s.
inline constexpr ktVec2 cross(float s, const ktVec2& a) { return {-s * a.y, s * a.x}; }
inline float length(const ktVec2& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline constexpr float lengthSquared(const ktVec2& a) { return a.x * a.x + a.y * a.y; }

inline constexpr ktVec3 operator+(const ktVec3& a, const ktVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline constexpr ktVec3 operator-(const ktVec3& a, const ktVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline constexpr ktVec3 operator-(const ktVec3& a) { return {-a.x, -a.y, -a.z}; }
inline constexpr ktVec3 operator*(float s, const ktVec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline constexpr float dot(const ktVec3& a, const ktVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr ktVec3 cross3(const ktVec3& a, const ktVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Stored by columns; as a rotation by theta col1 = (cos, sin), col2 = (-sin, cos).
struct ktMat2x2 {
    ktVec2 col1;
    ktVec2 col2;

    // All entries start at zero, not at the identity, so a default matrix maps every vector to
    // zero until it is set.
    constexpr ktMat2x2() = default;
    constexpr ktMat2x2(const ktVec2& c1, const ktVec2& c2) : col1(c1), col2(c2) {}

    static ktMat2x2 fromAngle(float angle) {
        float c = std::cos(angle);
        float s = std::sin(angle);
        return {{c, s}, {-s, c}};
    }
    void setAngle(float angle) { *this = fromAngle(angle); }
};

inline constexpr ktVec2 mul(const ktMat2x2& m, const ktVec2& v) {
    return {m.col1.x * v.x + m.col2.x * v.y, m.col1.y * v.x + m.col2.y * v.y};
}
// Multiplies by the transpose, which undoes mul only while the columns are perpendicular unit
// vectors.
inline constexpr ktVec2 mulT(const ktMat2x2& m, const ktVec2& v) { return {dot(v, m.col1), dot(v, m.col2)}; }
// No guard for a singular matrix: callers only invert well-conditioned ones.
inline constexpr ktMat2x2 inverse(const ktMat2x2& m) {
    // The letters read the matrix by rows, so b comes from the second column and c from the first.
    float a = m.col1.x, b = m.col2.x, c = m.col1.y, d = m.col2.y;
    float det = a * d - b * c;
    float inv = 1.0f / det;
    return {{inv * d, -inv * c}, {-inv * b, inv * a}};
}

struct ktMat3x3 {
    ktVec3 col1;
    ktVec3 col2;
    ktVec3 col3;

    constexpr ktMat3x3() = default;
    constexpr ktMat3x3(const ktVec3& c1, const ktVec3& c2, const ktVec3& c3) : col1(c1), col2(c2), col3(c3) {}

    // Cramer's rule; no guard for a singular matrix.
    ktVec3 solve(const ktVec3& b) const {
        // The determinant is shared by all three components; each numerator below is the same
        // triple product with one column replaced by b.
        float det = dot(col1, cross3(col2, col3));
        float invDet = 1.0f / det;
        return {invDet * dot(b, cross3(col2, col3)), invDet * dot(col1, cross3(b, col3)),
                invDet * dot(col1, cross3(col2, b))};
    }
};

struct ktTransform {
    ktVec2 position;
    ktMat2x2 rotation;

    constexpr ktTransform() = default;
    constexpr ktTransform(const ktVec2& p, const ktMat2x2& r) : position(p), rotation(r) {}

    void set(const ktVec2& p, float angle) {
        position = p;
        rotation = ktMat2x2::fromAngle(angle);
    }
};

inline constexpr ktVec2 mul(const ktTransform& t, const ktVec2& v) { return t.position + mul(t.rotation, v); }
// Reverses mul in the opposite order: the translation is taken off first, then the rotation is
// undone.
inline constexpr ktVec2 mulT(const ktTransform& t, const ktVec2& v) { return mulT(t.rotation, v - t.position); }

// Motion of a body's centre of mass over one step, parameterised by the step fraction t.
// Nine consecutive floats, in this order.
struct ktMotionSweep {
    ktVec2 localCenter;
    ktVec2 startCenter;
    ktVec2 center;
    float startAngle = 0.0f;
    float angle = 0.0f;
    // Step fraction at which startCenter and startAngle hold; center and angle hold at fraction 1.
    float startTime = 0.0f;

    void getTransform(float t, ktTransform& xf) const {
        ktVec2 position = center;
        float a = angle;
        // With startTime practically at 1 there is no interval left to divide by, so the end pose
        // set above is used.
        if (1.0f - startTime > floatEpsilon) {
            // Rescales t to the remaining interval: with startTime 0.5, t = 0.75 gives alpha 0.5,
            // halfway between the start and end poses.
            float alpha = (t - startTime) / (1.0f - startTime);
            position = (1.0f - alpha) * startCenter + alpha * center;
            a = (1.0f - alpha) * startAngle + alpha * angle;
        }
        // The angle is blended and the matrix rebuilt from it, which keeps it a pure rotation. It
        // must be set before the position, which uses it to turn localCenter.
        xf.rotation = ktMat2x2::fromAngle(a);
        // The transform places the body origin, not the centre of mass.
        xf.position = position - mul(xf.rotation, localCenter);
    }

    void advance(float t) {
        // A t at or before startTime changes nothing, so the start never moves backwards.
        if (startTime < t && 1.0f - startTime > floatEpsilon) {
            float alpha = (t - startTime) / (1.0f - startTime);
            // Only the start pose moves, so later poses stay the same. From 0 to 10, advancing to
            // 0.5 puts the start at 5, and t = 0.75 still gives 7.5.
            startCenter = (1.0f - alpha) * startCenter + alpha * center;
            startAngle = (1.0f - alpha) * startAngle + alpha * angle;
            startTime = t;
        }
    }
};

// One triangle of a polygon's fan; the trailing vector and float are unused and stay zero.
struct ktTri2 {
    ktVec2 a;
    ktVec2 b;
    ktVec2 c;
    ktVec2 extra;
    float extraValue = 0.0f;
};

struct ktTimeStep {
    float dt = 0.0f;
    float invDt = 0.0f;
    float dtRatio = 0.0f;
    int velocityIterations = 0;
    int positionIterations = 0;
    bool warmStarting = false;
};

template <typename T>
inline constexpr T ktMin(T a, T b) { return a < b ? a : b; }
template <typename T>
inline constexpr T ktMax(T a, T b) { return a > b ? a : b; }
// The lower bound is applied last, so lo wins if it exceeds hi.
template <typename T>
inline constexpr T ktClamp(T v, T lo, T hi) { return ktMax(lo, ktMin(v, hi)); }
// Works per component, so the result may be neither input: (1, 4) and (2, 3) give (1, 3).
inline ktVec2 ktMin(const ktVec2& a, const ktVec2& b) { return {ktMin(a.x, b.x), ktMin(a.y, b.y)}; }
inline ktVec2 ktMax(const ktVec2& a, const ktVec2& b) { return {ktMax(a.x, b.x), ktMax(a.y, b.y)}; }
inline ktVec2 ktAbs(const ktVec2& a) { return {std::fabs(a.x), std::fabs(a.y)}; }
inline ktMat2x2 ktAbs(const ktMat2x2& m) { return {ktAbs(m.col1), ktAbs(m.col2)}; }
