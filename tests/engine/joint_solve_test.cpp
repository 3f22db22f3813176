#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "kinetra/dynamics/joints/ktJointSolve.h"

// The joints' shared solves of K x = b, with K = J M^-1 J^T built from its rows: whatever the
// anchor arms, the impulse found must be the exact one to a tenth of a percent.

using kinetra::detail::ConstraintRow;
using kinetra::detail::ConstraintRows;

namespace {

// A body of inverse mass m and inverse inertia i pinned to the ground at arm r from its centre.
struct Pin {
    float m;
    float i;
    ktVec2 r;

    // The point and angle rows as the revolute joint hands them to the solve (ground as body1).
    ConstraintRows rows() const {
        return {0.0f, 0.0f, m, i, {{0, 0.0f, -r.y}, {1, 0.0f, r.x}, {ConstraintRow::noDirection, 0.0f, 1.0f}}};
    }

    // K = J W J^T in double: J maps the body's (vx, vy, w) to the pivot's velocity and the angle
    // rate, W = diag(m, m, i).
    double exactK(int a, int c) const {
        const double j[3][3] = {{1.0, 0.0, -static_cast<double>(r.y)}, {0.0, 1.0, r.x}, {0.0, 0.0, 1.0}};
        const double w[3] = {m, m, i};
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            sum += j[a][k] * w[k] * j[c][k];
        }
        return sum;
    }

    // K as the joint builds it, in float.
    ktMat3x3 floatK() const {
        auto e = [&](int a, int c) { return static_cast<float>(exactK(a, c)); };
        return {{e(0, 0), e(1, 0), e(2, 0)}, {e(0, 1), e(1, 1), e(2, 1)}, {e(0, 2), e(1, 2), e(2, 2)}};
    }

    // |x - x*| over |x*| for the exact solution x* of the first n rows, found by Gaussian
    // elimination with partial pivoting in long double.
    double error(const float* x, const float* b, int n) const {
        long double a[3][4];
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                a[r][c] = exactK(r, c);
            }
            a[r][n] = b[r];
        }
        for (int p = 0; p < n; ++p) {
            int best = p;
            for (int r = p + 1; r < n; ++r) {
                best = std::fabs(a[r][p]) > std::fabs(a[best][p]) ? r : best;
            }
            std::swap(a[p], a[best]);
            for (int r = p + 1; r < n; ++r) {
                long double f = a[r][p] / a[p][p];
                for (int c = p; c <= n; ++c) {
                    a[r][c] -= f * a[p][c];
                }
            }
        }
        long double exact[3];
        long double difference = 0.0L, size = 0.0L;
        for (int r = n - 1; r >= 0; --r) {
            long double sum = a[r][n];
            for (int c = r + 1; c < n; ++c) {
                sum -= a[r][c] * exact[c];
            }
            exact[r] = sum / a[r][r];
            difference += (x[r] - exact[r]) * (x[r] - exact[r]);
            size += exact[r] * exact[r];
        }
        return static_cast<double>(std::sqrt(difference / size));
    }
};

class JointSolveArm : public ::testing::TestWithParam<float> {};

TEST_P(JointSolveArm, ThreeRowsAndTheirUpperBlockGiveTheExactImpulse) {
    const float arm = GetParam();
    for (int k = 0; k < 36; ++k) {
        SCOPED_TRACE(::testing::Message() << "direction " << 10 * k << " degrees");
        float angle = static_cast<float>(k) * 0.17453292f;
        const Pin pin{1.0f, 6.0f, arm * ktVec2(std::cos(angle), std::sin(angle))};
        const ConstraintRows rows = pin.rows();
        const ktMat3x3 kf = pin.floatK();

        const float b3[3] = {0.3f, -1.2f, 0.05f * arm};
        ktVec3 x3 = kinetra::detail::solveConstraint(kf, {b3[0], b3[1], b3[2]}, rows);
        const float x3v[3] = {x3.x, x3.y, x3.z};
        EXPECT_LT(pin.error(x3v, b3, 3), 1e-3);

        ktVec2 x2 = kinetra::detail::solveUpperBlock(kf, {b3[0], b3[1]}, rows);
        const float x2v[2] = {x2.x, x2.y};
        EXPECT_LT(pin.error(x2v, b3, 2), 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Arms, JointSolveArm, ::testing::Values(0.5f, 3.0f, 60.0f, 500.0f, 1000.0f));

TEST(JointSolve, ARowNothingCanMoveIsDroppedAndGetsNoImpulse) {
    // Fixed rotation: the angle row's diagonal is 0, at any arm.
    for (float arm : {1.0f, 500.0f}) {
        const Pin pin{1.0f, 0.0f, {arm, arm}};
        ktVec3 x = kinetra::detail::solveConstraint(pin.floatK(), {2.0f, -1.0f, 7.0f}, pin.rows());
        EXPECT_FLOAT_EQ(x.x, 2.0f);
        EXPECT_FLOAT_EQ(x.y, -1.0f);
        EXPECT_EQ(x.z, 0.0f);
    }
}

TEST(JointSolve, ASingularMatrixYieldsNoImpulse) {
    // A body that cannot translate, pinned off its centre: K = i u u^T has rank 1.
    const Pin pin{0.0f, 6.0f, {300.0f, 200.0f}};
    ktVec3 x = kinetra::detail::solveConstraint(pin.floatK(), {1.0f, 2.0f, 3.0f}, pin.rows());
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);
}

}  // namespace

namespace {

// Joints and contacts share one effective mass: the inverse of a movable row, none for a row nothing can
// move, and none (rather than a NaN that spreads to both bodies) for an infinite inverse inertia at a zero
// arm.
TEST(EffectiveMass, InvertsMovableRowsAndGivesNoneOtherwise) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float k;
        float mass;
    };
    const Case cases[] = {{4.0f, 0.25f}, {1e-30f, 1e30f}, {0.0f, 0.0f}, {-0.0f, 0.0f}, {inf, 0.0f}, {inf * 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(kinetra::detail::effectiveMass(c.k), c.mass) << c.k;
    }
}

}  // namespace
