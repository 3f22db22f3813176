#include "kinetra/dynamics/joints/ktJointSolve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/ktBody.h"

namespace kinetra::detail {

namespace {

// A float determinant below this share of the product of the diagonal may have lost its leading
// digits (the entries carry rounding of their own, and the terms cancel): such a matrix is
// rebuilt and solved in double. Above it float Cramer is good to a fraction of a percent.
constexpr float floatConditionLimit = 1e-3f;
// The same share in double, below which the matrix counts as singular.
constexpr double doubleConditionLimit = 64.0 * std::numeric_limits<double>::epsilon();

// Whether float Cramer keeps the leading digits of a determinant, given its diagonal's product.
bool floatSolvable(float det, float diagonalProduct) {
    return std::fabs(det) > floatConditionLimit * std::fabs(diagonalProduct);
}

float& entry(ktVec3& column, int row) { return row == 0 ? column.x : row == 1 ? column.y : column.z; }
float& entry(ktMat3x3& m, int row, int column) {
    return entry(column == 0 ? m.col1 : column == 1 ? m.col2 : m.col3, row);
}

double entryOf(const ConstraintRows& rows, int a, int c) {
    const ConstraintRow& p = rows.row[a];
    const ConstraintRow& q = rows.row[c];
    double linear = p.direction != ConstraintRow::noDirection && p.direction == q.direction
                        ? static_cast<double>(rows.m1) + static_cast<double>(rows.m2)
                        : 0.0;
    return linear + static_cast<double>(rows.i1) * p.arm1 * q.arm1 + static_cast<double>(rows.i2) * p.arm2 * q.arm2;
}

// A double result that float can hold.
float toFloat(double x) {
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(x, -largest, largest));
}

// K of rows solved for b in double by Cramer's rule; a dropped row is an identity row with a zero
// right-hand side, and a singular K yields 0.
void solveInDouble(const ConstraintRows& rows, const bool (&dropped)[3], const double (&b)[3], float (&x)[3]) {
    double k[3][3];
    double rhs[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            k[i][j] = dropped[i] || dropped[j] ? (i == j ? 1.0 : 0.0) : entryOf(rows, i, j);
        }
        rhs[i] = dropped[i] ? 0.0 : b[i];
    }
    // Signed cofactors by cyclic indices.
    double cofactor[3][3];
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cofactor[i][j] = k[i1][j1] * k[i2][j2] - k[i1][j2] * k[i2][j1];
        }
    }
    double det = k[0][0] * cofactor[0][0] + k[0][1] * cofactor[0][1] + k[0][2] * cofactor[0][2];
    bool regular = std::fabs(det) > doubleConditionLimit * std::fabs(k[0][0] * k[1][1] * k[2][2]);
    for (int i = 0; i < 3; ++i) {
        x[i] = regular ? toFloat((cofactor[0][i] * rhs[0] + cofactor[1][i] * rhs[1] + cofactor[2][i] * rhs[2]) / det)
                       : 0.0f;
    }
}

}  // namespace

ktVec2 anchorArm(const ktBody* body, const ktVec2& localAnchor) {
    return anchorArm(body->transform.rotation, localAnchor, body->localCenter());
}

bool isIllConditioned(const ktMat3x3& k) {
    float a11 = k.col1.x, a22 = k.col2.y;
    if (a11 == 0.0f || a22 == 0.0f) {
        return false;
    }
    float det = a11 * a22 - k.col1.y * k.col2.x;
    return !floatSolvable(det, a11 * a22);
}

// An arm is long once its lever term i r^2 outweighs the bodies' linear term this many times over:
// there the carried impulse's torque hangs on the arm's direction.
constexpr float longArmLeverShare = 1e-3f;
// A turn beyond maxPassTurn leaves the carried torque behind on a shorter arm too, once its lever
// term outweighs the linear one this many times over.
constexpr float farTurnLeverShare = 1e-2f;

bool isCarriedImpulseStale(const ktBody* body1, const ktVec2& r1, const ktBody* body2, const ktVec2& r2) {
    const float linear = body1->inverseMass + body2->inverseMass;
    auto stale = [linear](const ktBody* b, const ktVec2& r) {
        float reach = lengthSquared(r);
        float lever = b->inverseInertia * reach;
        float turn = std::fabs(b->sweep.angle - b->sweep.startAngle);
        bool longArm = lever * longArmLeverShare > linear;
        bool farTurn = turn > maxPassTurn && lever * farTurnLeverShare > linear;
        return (longArm && turn * std::sqrt(reach) > maxLinearCorrection) || farTurn;
    };
    return stale(body1, r1) || stale(body2, r2);
}

ktVec2 solveConstraint(const ktMat2x2& k, const ktVec2& b, const ConstraintRows& rows) {
    float a11 = k.col1.x, a12 = k.col2.x, a21 = k.col1.y, a22 = k.col2.y;
    ktVec2 rhs = b;
    bool dropped[3] = {false, false, true};
    if (a11 == 0.0f) {
        a11 = 1.0f;
        a12 = a21 = rhs.x = 0.0f;
        dropped[0] = true;
    }
    if (a22 == 0.0f) {
        a22 = 1.0f;
        a12 = a21 = rhs.y = 0.0f;
        dropped[1] = true;
    }
    float det = a11 * a22 - a21 * a12;
    if (floatSolvable(det, a11 * a22)) {
        float invDet = 1.0f / det;
        return {invDet * (a22 * rhs.x - a12 * rhs.y), invDet * (a11 * rhs.y - a21 * rhs.x)};
    }
    float x[3];
    solveInDouble(rows, dropped, {rhs.x, rhs.y, 0.0}, x);
    return {x[0], x[1]};
}

ktVec3 solveConstraint(const ktMat3x3& k, const ktVec3& b, const ConstraintRows& rows) {
    ktMat3x3 m = k;
    ktVec3 rhs = b;
    bool dropped[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        if (entry(m, i, i) == 0.0f) {
            for (int j = 0; j < 3; ++j) {
                entry(m, i, j) = 0.0f;
                entry(m, j, i) = 0.0f;
            }
            entry(m, i, i) = 1.0f;
            entry(rhs, i) = 0.0f;
            dropped[i] = true;
        }
    }
    float det = dot(m.col1, cross3(m.col2, m.col3));
    if (floatSolvable(det, m.col1.x * m.col2.y * m.col3.z)) {
        return m.solve(rhs);
    }
    float x[3];
    solveInDouble(rows, dropped, {rhs.x, rhs.y, rhs.z}, x);
    return {x[0], x[1], x[2]};
}

ktVec2 solveUpperBlock(const ktMat3x3& k, const ktVec2& b, const ConstraintRows& rows) {
    return solveConstraint(ktMat2x2({k.col1.x, k.col1.y}, {k.col2.x, k.col2.y}), b, rows);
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

}  // namespace kinetra::detail
