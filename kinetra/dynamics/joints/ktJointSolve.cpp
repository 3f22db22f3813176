#include "kinetra/dynamics/joints/ktJointSolve.h"

#include <cmath>

#include "kinetra/dynamics/ktBody.h"

ktVec2 anchorArm(const ktBody* body, const ktVec2& localAnchor) {
    return anchorArm(body->transform.rotation, localAnchor, body->localCenter());
}

ktVec2 solveConstraint(const ktMat2x2& k, const ktVec2& b) {
    float a11 = k.col1.x, a12 = k.col2.x, a21 = k.col1.y, a22 = k.col2.y;
    ktVec2 rhs = b;
    if (a11 == 0.0f) {
        a11 = 1.0f;
        a12 = a21 = rhs.x = 0.0f;
    }
    if (a22 == 0.0f) {
        a22 = 1.0f;
        a12 = a21 = rhs.y = 0.0f;
    }
    float det = a11 * a22 - a21 * a12;
    if (det == 0.0f) {
        return {};
    }
    float invDet = 1.0f / det;
    return {invDet * (a22 * rhs.x - a12 * rhs.y), invDet * (a11 * rhs.y - a21 * rhs.x)};
}

namespace {

float& entry(ktVec3& column, int row) { return row == 0 ? column.x : row == 1 ? column.y : column.z; }
float& entry(ktMat3x3& m, int row, int column) {
    return entry(column == 0 ? m.col1 : column == 1 ? m.col2 : m.col3, row);
}

}  // namespace

ktVec3 solveConstraint(const ktMat3x3& k, const ktVec3& b) {
    ktMat3x3 m = k;
    ktVec3 rhs = b;
    for (int i = 0; i < 3; ++i) {
        if (entry(m, i, i) == 0.0f) {
            for (int j = 0; j < 3; ++j) {
                entry(m, i, j) = 0.0f;
                entry(m, j, i) = 0.0f;
            }
            entry(m, i, i) = 1.0f;
            entry(rhs, i) = 0.0f;
        }
    }
    float det = dot(m.col1, cross3(m.col2, m.col3));
    if (det == 0.0f) {
        return {};
    }
    return m.solve(rhs);
}

ktVec2 solveUpperBlock(const ktMat3x3& k, const ktVec2& b) {
    return solveConstraint(ktMat2x2({k.col1.x, k.col1.y}, {k.col2.x, k.col2.y}), b);
}

ktLimitState nextLimitState(ktLimitState state, float coordinate, float lower, float upper, float tolerance,
                            bool& resetImpulse) {
    resetImpulse = false;
    if (std::fabs(upper - lower) < tolerance) {
        return ktLimitState::equal;
    }
    if (coordinate <= lower) {
        resetImpulse = state != ktLimitState::atLower;
        return ktLimitState::atLower;
    }
    if (coordinate >= upper) {
        resetImpulse = state != ktLimitState::atUpper;
        return ktLimitState::atUpper;
    }
    resetImpulse = true;
    return ktLimitState::inactive;
}
