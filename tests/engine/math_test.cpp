/*
 * Checks the vector, matrix, rigid transform and motion sweep arithmetic, plus the settings
 * computed from other settings. Tests on random input assert identities that must hold for any
 * value, such as an inverse undoing a product, while the rest compare against results worked out
 * by hand. Each random test seeds its own generator with a constant, so no test depends on another
 * having run. The sweep tests start from the same path, built by makeSweep, and vary only its
 * start time or start centre.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "geometry_helpers.h"
#include "kinetra/common/ktConstants.h"
#include "kinetra/common/ktMath.h"

namespace {

struct NormalizeCase {
    ktVec2 input;
    float expectedLength;
    ktVec2 expected;
};

TEST(Vec2Normalize, ReturnsLengthAndLeavesTinyVectorsAlone) {
    // The tiny cases bracket the cutoff: lengths of 1e-7 and about 7.1e-8 report 0 and keep the
    // vector, while 2e-7 is scaled to unit length. Callers can therefore read a returned 0 as "no
    // direction".
    const NormalizeCase cases[] = {
        {{3.0f, 4.0f}, 5.0f, {0.6f, 0.8f}},
        {{0.0f, -2.0f}, 2.0f, {0.0f, -1.0f}},
        {{0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}},
        {{1.0e-7f, 0.0f}, 0.0f, {1.0e-7f, 0.0f}},
        {{-5.0e-8f, 5.0e-8f}, 0.0f, {-5.0e-8f, 5.0e-8f}},
        {{2.0e-7f, 0.0f}, 2.0e-7f, {1.0f, 0.0f}},
    };
    for (const NormalizeCase& c : cases) {
        ktVec2 v = c.input;
        float len = v.normalize();
        EXPECT_FLOAT_EQ(len, c.expectedLength) << "input (" << c.input.x << ", " << c.input.y << ")";
        EXPECT_VEC_NEAR(v, c.expected, 1e-7f);
    }
}

TEST(Vec2Cross, ScalarCrossIsPerpendicularAndAntisymmetric) {
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i) {
        ktVec2 a = randomPoint(rng, 10.0f);
        float s = uniform(rng, -5.0f, 5.0f);
        EXPECT_NEAR(dot(cross(s, a), a), 0.0f, 1e-4f);
        // Exact equality is fair here because the two orders differ only in sign, and negating a
        // float does not round.
        EXPECT_EQ(cross(a, s), -cross(s, a));
        // The velocity of a point on a turning frame has magnitude |s| * |a|.
        EXPECT_NEAR(length(cross(s, a)), std::fabs(s) * length(a), 1e-4f);
    }
}

TEST(Mat2x2, FromAngleIsTheCounterClockwiseRotation) {
    // The columns are the images of the axes, so a quarter turn sends x to y and y to -x. The
    // float angle is not exactly pi/2, which leaves a tiny cosine for the tolerance to absorb.
    ktMat2x2 r = ktMat2x2::fromAngle(3.14159265f / 2.0f);
    EXPECT_VEC_NEAR(mul(r, ktVec2(1.0f, 0.0f)), ktVec2(0.0f, 1.0f), 1e-6f);
    EXPECT_VEC_NEAR(mul(r, ktVec2(0.0f, 1.0f)), ktVec2(-1.0f, 0.0f), 1e-6f);
    EXPECT_VEC_NEAR(mulT(r, ktVec2(0.0f, 1.0f)), ktVec2(1.0f, 0.0f), 1e-6f);
}

TEST(Mat2x2, InverseUndoesMultiplication) {
    std::mt19937 rng(5);
    for (int i = 0; i < 50; ++i) {
        ktMat2x2 m({uniform(rng, -3.0f, 3.0f), uniform(rng, -3.0f, 3.0f)},
                   {uniform(rng, -3.0f, 3.0f), uniform(rng, -3.0f, 3.0f)});
        // The cross product of the columns is the determinant: (2, 0) and (1, 1) give 2*1 - 0*1 =
        // 2. Inverting divides by it, so a value near zero would magnify rounding beyond the 1e-3
        // tolerance.
        if (std::fabs(cross(m.col1, m.col2)) < 0.5f) {
            continue;  // keep the test to well-conditioned matrices
        }
        ktMat2x2 inv = inverse(m);
        ktVec2 v = randomPoint(rng, 10.0f);
        EXPECT_VEC_NEAR(mul(inv, mul(m, v)), v, 1e-3f);
        EXPECT_VEC_NEAR(mul(m, mul(inv, v)), v, 1e-3f);
    }
    // A rotation's inverse is its transpose.
    ktMat2x2 r = ktMat2x2::fromAngle(0.7f);
    ktVec2 v(2.0f, -1.0f);
    EXPECT_VEC_NEAR(mul(inverse(r), v), mulT(r, v), 1e-6f);
}

TEST(Mat3x3, SolveSatisfiesTheSystem) {
    std::mt19937 rng(7);
    // Multiplies by hand, weighting each column by one component of x, so that solve is checked
    // against arithmetic written in the test itself.
    auto apply = [](const ktMat3x3& m, const ktVec3& x) {
        return ktVec3(m.col1.x * x.x + m.col2.x * x.y + m.col3.x * x.z,
                      m.col1.y * x.x + m.col2.y * x.y + m.col3.y * x.z,
                      m.col1.z * x.x + m.col2.z * x.y + m.col3.z * x.z);
    };
    auto random3 = [&rng] {
        return ktVec3(uniform(rng, -2.0f, 2.0f), uniform(rng, -2.0f, 2.0f), uniform(rng, -2.0f, 2.0f));
    };
    for (int i = 0; i < 50; ++i) {
        // Diagonal dominance keeps the matrix well conditioned.
        ktMat3x3 m(random3() + ktVec3(5.0f, 0.0f, 0.0f), random3() + ktVec3(0.0f, 5.0f, 0.0f),
                   random3() + ktVec3(0.0f, 0.0f, 5.0f));
        ktVec3 x = random3();
        ktVec3 solved = m.solve(apply(m, x));
        EXPECT_NEAR(solved.x, x.x, 1e-4f);
        EXPECT_NEAR(solved.y, x.y, 1e-4f);
        EXPECT_NEAR(solved.z, x.z, 1e-4f);
    }
    // Each unknown comes out in its own slot.
    ktMat3x3 diag({2.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 8.0f});
    ktVec3 s = diag.solve({2.0f, 2.0f, 2.0f});
    EXPECT_FLOAT_EQ(s.x, 1.0f);
    EXPECT_FLOAT_EQ(s.y, 0.5f);
    EXPECT_FLOAT_EQ(s.z, 0.25f);
}

TEST(Transform, MulAndMulTAreInverses) {
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i) {
        ktTransform xf = randomTransform(rng, 100.0f);
        ktVec2 p = randomPoint(rng, 100.0f);
        EXPECT_VEC_NEAR(mul(xf, mulT(xf, p)), p, 1e-4f);
        EXPECT_VEC_NEAR(mulT(xf, mul(xf, p)), p, 1e-4f);
        // Rigid: distances are kept.
        EXPECT_NEAR(length(mul(xf, p) - xf.position), length(p), 1e-3f);
    }
}

// Moves the centre of mass from (0, 0) to (4, 2) while turning from 0 to 1 radian. The local
// centre is off the body origin, so confusing the two points changes the results.
ktMotionSweep makeSweep(float startTime) {
    ktMotionSweep sweep;
    sweep.localCenter = {1.0f, 0.0f};
    sweep.startCenter = {0.0f, 0.0f};
    sweep.center = {4.0f, 2.0f};
    sweep.startAngle = 0.0f;
    sweep.angle = 1.0f;
    sweep.startTime = startTime;
    return sweep;
}

TEST(MotionSweep, GetTransformInterpolatesTheCentreOfMass) {
    ktMotionSweep sweep = makeSweep(0.0f);
    ktTransform xf;
    // Halfway, the centre is (2, 1) and the angle 0.5. The origin is that centre minus the rotated
    // local centre: (2 - cos 0.5, 1 - sin 0.5), about (1.122, 0.521).
    sweep.getTransform(0.5f, xf);
    // The transform places the body origin, so the local centre maps to the interpolated centre.
    EXPECT_VEC_NEAR(mul(xf, sweep.localCenter), ktVec2(2.0f, 1.0f), 1e-6f);
    EXPECT_VEC_NEAR(xf.rotation.col1, ktVec2(std::cos(0.5f), std::sin(0.5f)), 1e-6f);

    sweep.getTransform(1.0f, xf);
    EXPECT_VEC_NEAR(mul(xf, sweep.localCenter), sweep.center, 1e-6f);
}

TEST(MotionSweep, FinishedSweepAlwaysGivesTheEndPose) {
    // Sweeps end at time 1, so starting there leaves an interval of zero length with nothing to
    // interpolate over. Times before and beyond the end must give the end pose too.
    ktMotionSweep sweep = makeSweep(1.0f);
    for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
        ktTransform xf;
        sweep.getTransform(t, xf);
        EXPECT_VEC_NEAR(mul(xf, sweep.localCenter), sweep.center, 1e-6f) << "t " << t;
        EXPECT_VEC_NEAR(xf.rotation.col1, ktVec2(std::cos(1.0f), std::sin(1.0f)), 1e-6f) << "t " << t;
    }
}

TEST(MotionSweep, AdvanceMovesTheStartAlongTheSamePath) {
    ktMotionSweep sweep = makeSweep(0.0f);
    ktMotionSweep advanced = sweep;
    advanced.advance(0.5f);
    EXPECT_FLOAT_EQ(advanced.startTime, 0.5f);
    EXPECT_VEC_NEAR(advanced.startCenter, ktVec2(2.0f, 1.0f), 1e-6f);
    EXPECT_FLOAT_EQ(advanced.startAngle, 0.5f);
    EXPECT_EQ(advanced.center, sweep.center);
    EXPECT_EQ(advanced.angle, sweep.angle);
    // Poses after the new start time are unchanged.
    for (float t : {0.5f, 0.75f, 1.0f}) {
        ktTransform before;
        ktTransform after;
        // At 0.75 the original is at 0.75 * (4, 2) = (3, 1.5). The advanced sweep is halfway
        // through its remaining interval, between (2, 1) and (4, 2), which is the same point.
        sweep.getTransform(t, before);
        advanced.getTransform(t, after);
        EXPECT_VEC_NEAR(after.position, before.position, 1e-5f) << "t " << t;
        EXPECT_VEC_NEAR(after.rotation.col1, before.rotation.col1, 1e-5f) << "t " << t;
    }
}

TEST(MotionSweep, AdvanceToAnEarlierOrEqualTimeChangesNothing) {
    for (float t : {0.5f, 0.25f, 0.0f}) {
        ktMotionSweep sweep = makeSweep(0.5f);
        sweep.startCenter = {2.0f, 1.0f};
        // Interpolating back to 0.25 would use the fraction (0.25 - 0.5) / (1 - 0.5) = -0.5 and
        // drag the start centre to (1, 0.5), so earlier times must be ignored.
        sweep.advance(t);
        EXPECT_FLOAT_EQ(sweep.startTime, 0.5f) << "t " << t;
        EXPECT_EQ(sweep.startCenter, ktVec2(2.0f, 1.0f)) << "t " << t;
        EXPECT_FLOAT_EQ(sweep.startAngle, 0.0f) << "t " << t;
    }
}

TEST(EngineSettings, DerivedValuesAgreeWithTheirSources) {
    const double pi = 3.14159265358979323846;
    EXPECT_EQ(floatEpsilon, std::numeric_limits<float>::epsilon());
    // Two degrees in radians, about 0.0349, compared at double precision; the next check does the
    // same for eight degrees.
    EXPECT_DOUBLE_EQ(angularSlop, 2.0 * pi / 180.0);
    EXPECT_DOUBLE_EQ(maxAngularCorrection, 8.0 * pi / 180.0);
    EXPECT_EQ(maxLinearVelocitySquared, maxLinearVelocity * maxLinearVelocity);
    EXPECT_EQ(maxAngularVelocitySquared, maxAngularVelocity * maxAngularVelocity);
    // The rest rate is 2/180 rad/s, not 2 degrees per second: 0.02 rad/s is already too fast to rest.
    const float restSquared = angularSleepTolerance * angularSleepTolerance;
    EXPECT_NEAR(restSquared, 0.000123457f, 1e-9f);
    // Two degrees per second would be about 0.0349 rad/s, and 0.02 would then count as resting.
    // With 2/180 the squares compare as 0.0004 against about 0.000123.
    EXPECT_GT(0.02f * 0.02f, restSquared);
    EXPECT_NEAR(linearSleepTolerance * linearSleepTolerance, 0.0001f, 1e-10f);
}

}  // namespace
