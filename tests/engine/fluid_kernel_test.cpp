/*
 * Verifies the fluid smoothing kernels numerically: their values are integrated over the support
 * ball, and their gradients and Laplacian are compared with finite differences of those values.
 * Parameterised cases carry a factory and a support radius h, so each test builds its own kernel
 * and shares no state with the others. Further tests pin the normalisation factors, the behaviour
 * at zero distance and at the support edge, and the derivatives that throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <stdexcept>

#include "kinetra/dynamics/fluid/smoothingKernals/ktSKPoly6.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKSpiky.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKViscosity.h"

namespace {

// This is 15/64, so its square and cube are exact in a float, and the factor test can compare h2
// and h3 with plain equality.
constexpr float fluidH = 0.234375f;

struct KernelCase {
    const char* name;
    // A factory is stored instead of a kernel because test parameters are copied and a unique_ptr
    // cannot be.
    std::function<std::unique_ptr<ktSmoothingKernel>(float)> make;
    float h;
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name << " h=" << c.h; }

// Returning the base pointer gives the three kernel types one signature, so they fit in the same
// table.
template <typename K>
std::unique_ptr<ktSmoothingKernel> make(float h) {
    return std::make_unique<K>(h);
}

// Each kernel runs at two radii because at h = 1 all powers of h equal 1, and a wrong exponent in
// a factor would show only at fluidH.
const KernelCase allKernels[] = {
    {"poly6", make<ktSKPoly6>, fluidH},          {"poly6", make<ktSKPoly6>, 1.0f},
    {"spiky", make<ktSKSpiky>, fluidH},          {"spiky", make<ktSKSpiky>, 1.0f},
    {"viscosity", make<ktSKViscosity>, fluidH},  {"viscosity", make<ktSKViscosity>, 1.0f},
};

class FluidKernelAll : public ::testing::TestWithParam<KernelCase> {};

// The kernels carry three-dimensional normalisation: their integral over the ball of radius h is 1.
TEST_P(FluidKernelAll, IntegratesToOneOverTheSupportBall) {
    // Sums thin spherical shells of volume 4πr²·dr, sampling the kernel at each shell's midpoint.
    // The midpoints never touch r = 0, where the distance is clamped.
    auto kernel = GetParam().make(GetParam().h);
    const double h = GetParam().h;
    const int n = 20000;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        double r = (k + 0.5) * h / n;
        sum += 4.0 * std::numbers::pi * r * r * kernel->value(ktVec2(static_cast<float>(r), 0.0f)) * (h / n);
    }
    EXPECT_NEAR(sum, 1.0, 2e-3);
}

TEST_P(FluidKernelAll, DependsOnlyOnDistanceAndVanishesAtTheSupportEdge) {
    auto kernel = GetParam().make(GetParam().h);
    const float h = GetParam().h;
    float inside = kernel->value(ktVec2(0.5f * h, 0.0f));
    EXPECT_GT(inside, 0.0f);
    // Turning the offset by 0.7 radians keeps its length at 0.5h, so the value may differ only by
    // rounding.
    float c = std::cos(0.7f);
    float s = std::sin(0.7f);
    EXPECT_NEAR(kernel->value(ktVec2(0.5f * h * c, 0.5f * h * s)), inside, 1e-5f * inside);

    EXPECT_NEAR(kernel->value(ktVec2(0.0f, 0.999f * h)), 0.0f, 1e-3f * inside) << "continuous to zero at h";
    EXPECT_EQ(kernel->value(ktVec2(1.001f * h, 0.0f)), 0.0f);
    // The distance here is about 1.06h although both coordinates are below h, so a per-axis range
    // check would fail.
    EXPECT_EQ(kernel->value(ktVec2(0.75f * h, 0.75f * h)), 0.0f) << "outside the disc, inside the square";
}

INSTANTIATE_TEST_SUITE_P(Fluid, FluidKernelAll, ::testing::ValuesIn(allKernels));

// The factors scale with a negative power of h. For poly6 it is 315/(64π·h⁹): 1.5667 at h = 1
// grows to about 734140 at fluidH, which is why the tolerances differ so much in size.
TEST(FluidKernel, FactorsForTheFluidSmoothingRadius) {
    ktSKPoly6 poly6(fluidH);
    ktSKSpiky spiky(fluidH);
    ktSKViscosity viscosity(fluidH);
    EXPECT_NEAR(poly6.factor, 734140.0f, 1.0f);
    EXPECT_NEAR(spiky.factor, 28805.4f, 0.1f);
    EXPECT_NEAR(viscosity.factor, 185.429f, 1e-3f);
    EXPECT_EQ(poly6.h2, fluidH * fluidH);
    EXPECT_EQ(poly6.h3, fluidH * fluidH * fluidH);
}

TEST(FluidKernel, DefaultSupportIsOne) {
    ktSKPoly6 poly6;
    EXPECT_EQ(poly6.h, 1.0f);
    EXPECT_EQ(poly6.h2, 1.0f);
    EXPECT_EQ(poly6.h3, 1.0f);
    EXPECT_NEAR(poly6.factor, 315.0 / (64.0 * std::numbers::pi), 1e-6);
}

struct GradientCase {
    const char* name;
    std::function<std::unique_ptr<ktSmoothingKernel>(float)> make;
    float h;
    ktVec2 at;  // in units of h
};

void PrintTo(const GradientCase& c, std::ostream* os) {
    *os << c.name << " h=" << c.h << " at (" << c.at.x << ", " << c.at.y << ")";
}

class FluidKernelGradient : public ::testing::TestWithParam<GradientCase> {};

// The tolerance is relative to the length of the numeric gradient, so that length must be positive
// first. The offsets stay well inside the support, where both sample points of a difference see
// the smooth part of the kernel. Viscosity is not among the cases because its gradient throws.
TEST_P(FluidKernelGradient, MatchesCentralDifferencesOfTheValue) {
    const GradientCase& c = GetParam();
    auto kernel = c.make(c.h);
    ktVec2 d = c.h * c.at;
    const float step = 1e-3f * c.h;
    ktVec2 dx(step, 0.0f);
    ktVec2 dy(0.0f, step);
    ktVec2 numeric((kernel->value(d + dx) - kernel->value(d - dx)) / (2.0f * step),
                   (kernel->value(d + dy) - kernel->value(d - dy)) / (2.0f * step));
    ktVec2 g = kernel->gradient(d);
    float scale = length(numeric);
    ASSERT_GT(scale, 0.0f);
    EXPECT_NEAR(g.x, numeric.x, 1e-2f * scale);
    EXPECT_NEAR(g.y, numeric.y, 1e-2f * scale);
    EXPECT_LT(dot(g, d), 0.0f) << "falls off outwards";
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, FluidKernelGradient,
    ::testing::Values(GradientCase{"poly6", make<ktSKPoly6>, fluidH, {0.3f, 0.2f}},
                      GradientCase{"poly6", make<ktSKPoly6>, fluidH, {-0.1f, 0.8f}},
                      GradientCase{"poly6", make<ktSKPoly6>, 1.0f, {0.5f, -0.5f}},
                      GradientCase{"spiky", make<ktSKSpiky>, fluidH, {0.3f, 0.2f}},
                      GradientCase{"spiky", make<ktSKSpiky>, fluidH, {0.05f, -0.02f}},
                      GradientCase{"spiky", make<ktSKSpiky>, 1.0f, {-0.6f, 0.3f}}));

// The viscosity Laplacian is the three-dimensional one, W'' + 2W'/r for a radial W.
TEST(FluidKernel, ViscosityLaplacianMatchesTheRadialLaplacianOfItsValue) {
    for (float h : {fluidH, 1.0f}) {
        ktSKViscosity kernel(h);
        for (float fraction : {0.3f, 0.5f, 0.8f}) {
            SCOPED_TRACE(testing::Message() << "h=" << h << " r/h=" << fraction);
            double r = fraction * h;
            // Ten times wider than the step in the gradient test: the second difference divides by
            // the step squared, which would magnify the float rounding of the values.
            double step = 1e-2 * h;
            auto w = [&](double x) { return static_cast<double>(kernel.value(ktVec2(static_cast<float>(x), 0.0f))); };
            double second = (w(r + step) - 2.0 * w(r) + w(r - step)) / (step * step);
            double first = (w(r + step) - w(r - step)) / (2.0 * step);
            double numeric = second + 2.0 * first / r;
            // Asked along y while the values were sampled along x, so the match also relies on the
            // result depending on distance alone.
            double analytic = kernel.laplacian(ktVec2(0.0f, static_cast<float>(r)));
            EXPECT_GT(analytic, 0.0);
            EXPECT_NEAR(analytic, numeric, 1e-2 * analytic);
        }
        EXPECT_EQ(kernel.laplacian(ktVec2(h, 0.0f)), 0.0f);
        EXPECT_EQ(kernel.laplacian(ktVec2(h, 1e-3f)), 0.0f);
    }
}

TEST(FluidKernel, CoincidentPointsUseTheSmallestSquaredDistance) {
    const ktVec2 zero(0.0f, 0.0f);
    ktSKPoly6 poly6(fluidH);
    // A squared distance of zero is raised to floatEpsilon before use. The equality below is
    // exact, so the cube must be grouped as it is here; another order of multiplication could
    // change the last bit.
    float t = poly6.h2 - floatEpsilon;
    EXPECT_EQ(poly6.value(zero), poly6.factor * (t * t * t));
    EXPECT_EQ(poly6.gradient(zero), zero);

    ktSKSpiky spiky(fluidH);
    EXPECT_EQ(spiky.gradient(zero), zero);
    EXPECT_TRUE(std::isfinite(spiky.value(zero)));

    // This kernel grows steeply towards the centre, so without the clamp a zero distance would not
    // give a finite value.
    ktSKViscosity viscosity(fluidH);
    EXPECT_TRUE(std::isfinite(viscosity.value(zero)));
    EXPECT_GT(viscosity.value(zero), viscosity.value(ktVec2(0.01f, 0.0f)));
}

TEST(FluidKernel, GradientsVanishOutsideTheSupport) {
    const ktVec2 outside(fluidH, 1e-3f);
    EXPECT_EQ(ktSKPoly6(fluidH).gradient(outside), ktVec2(0.0f, 0.0f));
    EXPECT_EQ(ktSKSpiky(fluidH).gradient(outside), ktVec2(0.0f, 0.0f));
}

// The message is compared character for character, so changing the text a kernel throws means
// changing it here too.
struct MissingCase {
    const char* name;
    std::function<void(ktVec2)> call;
    const char* message;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class FluidKernelMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(FluidKernelMissing, ThrowsInsideTheSupportAndIsZeroOutside) {
    const MissingCase& c = GetParam();
    try {
        // 0.1 lies inside the support radius of 0.234375 and must throw; 0.3 below lies outside,
        // where the call returns and the lambda's own check for zero runs.
        c.call(ktVec2(0.1f, 0.0f));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_NO_THROW(c.call(ktVec2(0.3f, 0.0f)));
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, FluidKernelMissing,
    ::testing::Values(
        MissingCase{"poly6 laplacian",
                    [](ktVec2 d) { EXPECT_EQ(ktSKPoly6(fluidH).laplacian(d), 0.0f); }, "Net yet implemented!"},
        MissingCase{"spiky laplacian",
                    [](ktVec2 d) { EXPECT_EQ(ktSKSpiky(fluidH).laplacian(d), 0.0f); }, "Not yet implemented!"},
        MissingCase{"viscosity gradient",
                    [](ktVec2 d) { EXPECT_EQ(ktSKViscosity(fluidH).gradient(d), ktVec2(0.0f, 0.0f)); },
                    "Net yet implemented!"}));

}  // namespace
