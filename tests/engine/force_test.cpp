/*
 * Checks the force registry and two generators, the attractor and buoyancy, mostly by calling
 * evaluate directly and reading the force and torque left on the body. Buoyancy is compared with
 * an independent calculation: each case describes its shapes as Pieces, builds them on a body,
 * moves them to world space and adds up their submerged area and first moments in double
 * precision. Those totals give the expected lift and the point where it acts. The drag tests use a
 * Pool, a simple box whose wet part can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/forces/ktBuoyancy.h"
#include "kinetra/dynamics/forces/ktForceRegistry.h"
#include "tests/engine/test_scene.h"

using testscene::Scene;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Counts its evaluations, so a test can tell how often the registry reached it.
struct Counting : ktForceGenerator {
    Counting() { active = true; }
    void evaluate() override { ++calls; }
    int calls = 0;
};

TEST(ForceRegistry, KeepsRegistrationsNewestFirst) {
    ktForceRegistry registry;
    Counting a;
    Counting b;
    Counting never;
    // Each add goes in at the head and duplicates are kept, so a, b, a reads back as a, b, a from
    // either end; the removals below show which end is which.
    registry.add(&a);
    registry.add(&b);
    registry.add(&a);
    EXPECT_EQ(registry.generators(), (std::vector<ktForceGenerator*>{&a, &b, &a}));

    EXPECT_FALSE(registry.remove(&never));
    EXPECT_EQ(registry.generators().size(), 3u);

    registry.evaluate();
    EXPECT_EQ(a.calls, 2) << "once per registration";
    EXPECT_EQ(b.calls, 1);

    // Takes out one registration per call, not all those of the generator.
    EXPECT_TRUE(registry.remove(&a));  // the first from the head
    EXPECT_EQ(registry.generators(), (std::vector<ktForceGenerator*>{&b, &a}));
    EXPECT_TRUE(registry.remove(&a));
    EXPECT_FALSE(registry.remove(&a));
    // The list has now lost its head and then its tail, so both links of the remaining node must
    // have been reset.
    EXPECT_EQ(registry.head->generator, &b);
    EXPECT_EQ(registry.head->prev, nullptr);
    EXPECT_EQ(registry.head->next, nullptr);
}

TEST(ForceRegistry, InactiveGeneratorsStayRegisteredButAddNothing) {
    ktForceRegistry registry;
    Counting a;
    a.active = false;
    registry.add(&a);
    registry.evaluate();
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(registry.generators().size(), 1u);

    registry.clear();
    EXPECT_EQ(registry.head, nullptr);
    // Made active again so that a zero count can only come from the clear, not from the flag.
    a.active = true;
    registry.evaluate();
    EXPECT_EQ(a.calls, 0);
}

struct AttractorCase {
    const char* name;
    ktVec2 center;
    ktVec2 position;
    float effect;  // expected t: the share of strength * offset that is applied
};

void PrintTo(const AttractorCase& c, std::ostream* os) { *os << c.name; }

class Attractor : public ::testing::TestWithParam<AttractorCase> {};

// The pull is strength * t * (center - position), t rising linearly from minRadius to maxRadius.
TEST_P(Attractor, PullsLinearlyWithTheOffset) {
    const AttractorCase& c = GetParam();
    Scene scene;
    ktBody* body = scene.body(c.position);
    body->sleep();
    // A force already on the body must survive: evaluate adds to it rather than replacing it.
    body->force = {0.5f, -0.5f};
    // The constructor itself links the attractor to the body and makes it active, as the next two
    // checks show.
    ktAttractor attractor(body, c.center, 2.5f, 0.1f, 10.0f);
    EXPECT_EQ(body->forceGenerator, &attractor);
    EXPECT_TRUE(attractor.active);

    attractor.evaluate();
    ktVec2 d = c.center - c.position;
    // For the case "between", t is 4.9 / 9.9, about 0.495, and d.x is -3, so the force in x
    // becomes 0.5 - 2.5 * 0.495 * 3, about -3.21.
    EXPECT_NEAR(body->force.x, 0.5f + 2.5f * c.effect * d.x, 1e-5f);
    EXPECT_NEAR(body->force.y, -0.5f + 2.5f * c.effect * d.y, 1e-5f);
    EXPECT_EQ(body->torque, 0.0f);
    EXPECT_TRUE(body->isSleeping()) << "generators write the force without waking";
}

// With radii 0.1 and 10, a distance of 5 gives t = (5 - 0.1) / (10 - 0.1). Beyond the maximum t
// stays at 1, though the pull still grows with the offset; inside the minimum it is 0, which also
// covers a body exactly at the centre.
INSTANTIATE_TEST_SUITE_P(
    Distances, Attractor,
    ::testing::Values(AttractorCase{"between", {0.0f, 0.0f}, {3.0f, 4.0f}, 4.9f / 9.9f},
                      AttractorCase{"betweenOffCentre", {1.0f, -2.0f}, {1.0f, 3.0f}, 4.9f / 9.9f},
                      AttractorCase{"beyondMax", {0.0f, 0.0f}, {-12.0f, 16.0f}, 1.0f},
                      AttractorCase{"atMax", {0.0f, 0.0f}, {0.0f, 10.0f}, 1.0f},
                      AttractorCase{"insideMin", {0.0f, 0.0f}, {0.03f, 0.04f}, 0.0f},
                      AttractorCase{"atCentre", {2.0f, 2.0f}, {2.0f, 2.0f}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Attractor, WorldAppliesItEveryStep) {
    Scene scene;
    // At distance 20 the body is beyond the maximum radius of 10, so t is 1.
    ktBody* body = scene.dynamicBody({0.0f, 20.0f});
    ktAttractor attractor(body, {0.0f, 0.0f}, 2.5f, 0.1f, 10.0f);
    ASSERT_TRUE(scene.world.addForceGenerator(&attractor));
    const float dt = 1.0f / 60.0f;
    scene.world.step(dt, 1, 1);
    // Unit mass: one semi-implicit Euler step of the full pull 2.5 * 20.
    EXPECT_NEAR(body->linearVelocity.y, -50.0f * dt, 1e-5f);
    // The position moves with the velocity already updated in this step, hence the full dt * dt:
    // 20 - 50 / 3600, about 19.986.
    EXPECT_NEAR(body->position().y, 20.0f - 50.0f * dt * dt, 1e-4f);
}

// ---- Buoyancy: checked against the submerged area and centroid computed by other means. ----

constexpr float gravity = 10.0f;

// Either a circle, using radius and local, or a polygon, using points; the other fields stay
// empty.
struct Piece {
    bool circle;
    float radius;                // circles
    ktVec2 local;                // circle centre
    std::vector<ktVec2> points;  // polygons, counter-clockwise in the body frame
};

Piece circlePiece(float radius, ktVec2 local) { return {true, radius, local, {}}; }

// Takes the corners from the engine's own box definition, so the expected shape matches the one
// the body gets.
Piece boxPiece(float hw, float hh, ktVec2 center, float angle) {
    ktPolyDef def(1.0f, {});
    def.setAsBox(hw, hh, center, angle);
    return {false, 0.0f, {}, def.vertices};
}

// The angle grows with i, which gives the counter-clockwise order the shoelace sums need for a
// positive area.
Piece regularPolygon(int n, float radius, ktVec2 center) {
    std::vector<ktVec2> points;
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * pi * static_cast<float>(i) / static_cast<float>(n);
        points.push_back(center + ktVec2(radius * std::cos(a), radius * std::sin(a)));
    }
    return {false, 0.0f, {}, points};
}

// Holds moments rather than a centroid so that several pieces can simply be added up; the centroid
// is mx / area and my / area.
struct Wet {
    double area = 0.0;
    double mx = 0.0;  // first moments
    double my = 0.0;
};

// The disc below y = level, integrated in the angle from the lowest point: y = cy - r cos(phi).
void addWetDisc(Wet& wet, ktVec2 c, double r, double level) {
    // A level above the disc counts as its top, so a submerged disc is integrated once and no
    // further.
    double top = std::min(level, static_cast<double>(c.y) + r);
    if (top <= c.y - r) {
        return;
    }
    // A level through the centre gives acos(0) = pi / 2, and a submerged disc gives acos(-1) = pi.
    // The clamp keeps rounding from pushing the argument outside the domain of acos, which would
    // yield a not-a-number.
    double phiMax = std::acos(std::clamp((c.y - top) / r, -1.0, 1.0));
    // Simpson's rule needs an even number of intervals.
    const int n = 2000;
    double h = phiMax / n;
    double area = 0.0;
    double my = 0.0;
    for (int i = 0; i <= n; ++i) {
        double phi = i * h;
        // Simpson weights 1, 4, 2, 4, ..., 4, 1, to be multiplied by h / 3.
        double weight = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        double dA = 2.0 * r * r * std::sin(phi) * std::sin(phi);  // width 2r sin(phi) times dy/dphi
        area += weight * h / 3.0 * dA;
        my += weight * h / 3.0 * dA * (c.y - r * std::cos(phi));
    }
    wet.area += area;
    // The wet part is symmetric about the vertical through the centre, so its centroid has x =
    // c.x.
    wet.mx += area * c.x;
    wet.my += my;
}

// Polygon clipped to y < level (Sutherland-Hodgman), then the shoelace formulas.
void addWetPolygon(Wet& wet, const std::vector<ktVec2>& poly, double level) {
    std::vector<std::pair<double, double>> kept;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const ktVec2& p = poly[i];
        const ktVec2& q = poly[(i + 1) % poly.size()];
        bool pIn = p.y < level;
        bool qIn = q.y < level;
        // The kept corner goes in before the crossing point on its outgoing edge, which preserves
        // the counter-clockwise order.
        if (pIn) {
            kept.emplace_back(p.x, p.y);
        }
        if (pIn != qIn) {
            // Exactly one end lies below the level, so the two heights differ and the divisor is
            // not zero. An edge from y = -0.2 to 0.8 cut at 0.3 gives t = 0.5.
            double t = (level - p.y) / (static_cast<double>(q.y) - p.y);
            kept.emplace_back(p.x + t * (q.x - p.x), level);
        }
    }
    // With nothing below the level the list is empty, the loop does not run and the modulo by zero
    // is not reached.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        auto [x0, y0] = kept[i];
        auto [x1, y1] = kept[(i + 1) % kept.size()];
        // Twice the signed area of the triangle formed by the edge and the origin; the triangle's
        // centroid is a third of the corner sum, hence the 6 in the moments.
        double cr = x0 * y1 - x1 * y0;
        wet.area += cr / 2.0;
        wet.mx += (x0 + x1) * cr / 6.0;
        wet.my += (y0 + y1) * cr / 6.0;
    }
}

struct BuoyancyCase {
    const char* name;
    std::vector<Piece> pieces;
    ktVec2 position;
    float angle;
    float level;
};

void PrintTo(const BuoyancyCase& c, std::ostream* os) { *os << c.name; }

class Buoyancy : public ::testing::TestWithParam<BuoyancyCase> {};

// Lift is density * wet area * g along liftDirection, acting at the wet centroid.
TEST_P(Buoyancy, LiftsByTheDisplacedFluidAtItsCentroid) {
    const BuoyancyCase& c = GetParam();
    Scene scene({0.0f, -gravity});
    ktBody* body = scene.body(c.position, c.angle);
    Wet wet;
    for (const Piece& p : c.pieces) {
        if (p.circle) {
            testscene::addCircle(body, p.radius, 1.0f, p.local);
        } else {
            ktPolyDef def(1.0f, p.points);
            body->createShape(def);
        }
    }
    body->setMassFromShapes();
    for (const Piece& p : c.pieces) {
        if (p.circle) {
            ktVec2 center = body->worldPoint(p.local);
            addWetDisc(wet, center, p.radius, c.level);
        } else {
            std::vector<ktVec2> world;
            for (const ktVec2& v : p.points) {
                world.push_back(body->worldPoint(v));
            }
            addWetPolygon(wet, world, c.level);
        }
    }

    ktBuoyancy buoyancy;
    buoyancy.body = body;
    buoyancy.active = true;
    buoyancy.density = 2.0f;
    // Without drag, the force on the body is the lift alone.
    buoyancy.linearDrag = 0.0f;
    buoyancy.angularDrag = 0.0f;
    // A unit vector, so the length of the force equals the lift. Its slant also makes both
    // coordinates of the centroid matter in the torque.
    buoyancy.liftDirection = {0.6f, -0.8f};  // gravity is negative: lift points up and sideways
    buoyancy.surfaceLevel = c.level;
    buoyancy.evaluate();

    // The factor 2 is the fluid density set above. For "discHalf" the wet area is pi / 2, so the
    // lift is about 31.4 and the force about (-18.8, 25.1).
    double lift = 2.0 * wet.area * gravity;
    ktVec2 f = body->force;
    // The absolute part of the tolerance leaves room in the dry case, where the lift and so the
    // relative part are zero.
    EXPECT_NEAR(std::hypot(f.x, f.y), lift, 1e-4 * lift + 1e-6);
    EXPECT_NEAR(f.x, -0.6 * lift, 1e-4 * lift + 1e-6);
    EXPECT_NEAR(f.y, 0.8 * lift, 1e-4 * lift + 1e-6);
    // The torque is expected about the body's position, from which the pieces are offset. A dry
    // body has no centroid to divide out, so its torque must be exactly zero.
    if (wet.area > 0.0) {
        double cx = wet.mx / wet.area - c.position.x;
        double cy = wet.my / wet.area - c.position.y;
        EXPECT_NEAR(body->torque, cx * f.y - cy * f.x, 2e-4 * lift);
    } else {
        EXPECT_EQ(body->torque, 0.0f);
    }
}

std::vector<BuoyancyCase> buoyancyCases() {
    Piece disc = circlePiece(1.0f, {0.7f, 0.4f});
    Piece box = boxPiece(1.0f, 0.5f, {0.5f, 0.3f}, 0.0f);
    Piece tilted = boxPiece(1.0f, 0.5f, {0.5f, 0.3f}, 0.3f);
    Piece hexagon = regularPolygon(6, 1.0f, {-0.5f, 0.2f});
    // Levels are world heights. In "boxCornerOnly" the two rotations add up to 1 radian, which
    // puts the lowest corner near y = -0.56 and the next near -0.02, so a level of -0.4 cuts off a
    // single triangle. The pieces of "compound" overlap, and the shared region counts once for
    // each shape.
    return {
        {"discSubmerged", {disc}, {0.0f, 0.0f}, 0.0f, 3.0f},
        {"discHalf", {disc}, {0.0f, 0.0f}, 0.0f, 0.4f},
        {"discMostly", {disc}, {0.0f, 0.0f}, 0.0f, 1.0f},
        {"discLittle", {disc}, {0.0f, 0.0f}, 0.0f, -0.3f},
        {"discMovedBody", {disc}, {-2.0f, 1.0f}, 1.0f, 1.2f},
        {"boxSubmerged", {box}, {0.0f, 0.0f}, 0.0f, 5.0f},
        {"boxHalf", {box}, {0.0f, 0.0f}, 0.0f, 0.3f},
        {"boxTilted", {tilted}, {0.2f, -0.1f}, 0.6f, 0.2f},
        {"boxCornerOnly", {tilted}, {0.0f, 0.0f}, 0.7f, -0.4f},
        {"hexagonCrossing", {hexagon}, {0.0f, 0.0f}, 0.2f, 0.5f},
        {"compound", {disc, hexagon}, {0.0f, 0.0f}, 0.0f, 0.6f},
        {"dry", {disc, box}, {0.0f, 0.0f}, 0.0f, -5.0f},
    };
}

// These names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Shapes, Buoyancy, ::testing::ValuesIn(buoyancyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A box 2 wide and 1 high around the body's origin by default, so level 0 wets exactly half of it
// and -0.5 is its lower edge. The fluid density starts at zero, which leaves drag as the only
// effect until a test sets it.
struct Pool {
    explicit Pool(float level, ktVec2 boxCenter = {}) : scene({0.0f, -gravity}) {
        body = scene.body({0.0f, 0.0f});
        testscene::addBox(body, 1.0f, 0.5f, 3.0f, boxCenter);
        body->setMassFromShapes();
        buoyancy.body = body;
        buoyancy.active = true;
        buoyancy.density = 0.0f;
        buoyancy.linearDrag = 0.7f;
        buoyancy.angularDrag = 0.2f;
        buoyancy.liftDirection = {0.0f, -1.0f};
        buoyancy.surfaceLevel = level;
    }

    Scene scene;
    ktBody* body;
    ktBuoyancy buoyancy;
};

// Drag opposes the motion of the wet centroid relative to the fluid, weighted by the wet share of the mass.
TEST(Buoyancy, DragActsOnTheRelativeVelocityOfTheWetPart) {
    struct DragCase {
        const char* name;
        float level;
        float wetShare;
    };
    for (const DragCase& d : {DragCase{"submerged", 2.0f, 1.0f}, DragCase{"half", 0.0f, 0.5f}}) {
        SCOPED_TRACE(d.name);
        Pool pool(d.level);
        pool.body->linearVelocity = {2.0f, -1.0f};
        pool.body->angularVelocity = 0.5f;
        pool.buoyancy.velocity = {0.5f, 0.0f};
        pool.buoyancy.evaluate();

        float m = pool.body->mass * d.wetShare;
        // The lower half spans y from -0.5 to 0, so its centroid is at -0.25.
        ktVec2 c = d.wetShare == 1.0f ? ktVec2() : ktVec2(0.0f, -0.25f);
        ktVec2 vAt = pool.body->velocityAtWorldPoint(c);
        // When half wet, the spin adds 0.5 * 0.25 to the x velocity at the centroid, giving
        // (2.125, -1). The fluid moves at (0.5, 0), so the drag is 0.7 * m * (-1.625, 1).
        ktVec2 expected = 0.7f * m * (pool.buoyancy.velocity - vAt);
        EXPECT_NEAR(pool.body->force.x, expected.x, 1e-4f);
        EXPECT_NEAR(pool.body->force.y, expected.y, 1e-4f);
        // The spin is damped by the square of the wet width (2).
        float spinDrag = -4.0f * m * 0.2f * 0.5f;
        // Two parts: the drag force acting at the centroid, off the body's origin when half wet,
        // and the damping of the spin itself.
        EXPECT_NEAR(pool.body->torque, cross(c, expected) + spinDrag, 1e-4f);
    }
}

TEST(Buoyancy, DryBodyFeelsNoDrag) {
    Pool pool(-5.0f);
    pool.body->linearVelocity = {2.0f, -1.0f};
    pool.body->angularVelocity = 0.5f;
    // The fluid moves as well, so drag taken from the relative velocity without regard to the wet
    // area would show up here.
    pool.buoyancy.velocity = {3.0f, 0.0f};
    pool.buoyancy.evaluate();
    EXPECT_EQ(pool.body->force, ktVec2());
    EXPECT_EQ(pool.body->torque, 0.0f);
}

// A sliver below the surface splits into fan pieces too small to count.
TEST(Buoyancy, IgnoresSliversBelowTheAreaThreshold) {
    // The surface is a millionth above the lower edge, a wet area of only 2e-6, and the force must
    // be exactly zero.
    Pool pool(-0.5f + 1e-6f);
    pool.buoyancy.density = 1.0f;
    pool.buoyancy.evaluate();
    EXPECT_EQ(pool.body->force, ktVec2());

    Pool deeper(-0.5f + 0.05f);
    deeper.buoyancy.density = 1.0f;
    deeper.buoyancy.evaluate();
    // At a depth of 0.05 the wet area is 2 * 0.05 = 0.1, which counts in full and lifts with a
    // force of about 1.
    EXPECT_NEAR(deeper.body->force.y, 2.0f * 0.05f * gravity, 1e-3f);
}

// A polygon learns its area only when its mass is computed; before that the wet part still lifts, and
// with no known share of the mass there is no drag (the share was 0/0).
TEST(Buoyancy, PolygonWithoutComputedMassGetsLiftAndNoDrag) {
    Scene scene({0.0f, -gravity});
    ktBody* body = scene.body({0.0f, 0.0f});
    testscene::addBox(body, 1.0f, 0.5f);
    // The body moves so that any drag would show as a force in x.
    body->linearVelocity = {2.0f, -1.0f};
    ktBuoyancy buoyancy;
    buoyancy.body = body;
    buoyancy.active = true;
    buoyancy.density = 1.0f;
    buoyancy.linearDrag = 0.7f;
    buoyancy.angularDrag = 0.2f;
    buoyancy.liftDirection = {0.0f, -1.0f};
    buoyancy.surfaceLevel = 0.0f;
    buoyancy.evaluate();
    EXPECT_EQ(body->force.x, 0.0f);
    // Half of the 2 by 1 box is wet, an area of 1.
    EXPECT_NEAR(body->force.y, 1.0f * gravity, 1e-4f);
    EXPECT_TRUE(std::isfinite(body->torque));
}

TEST(Buoyancy, DoesNotWakeTheBody) {
    Pool pool(2.0f);
    pool.buoyancy.density = 1.0f;
    pool.body->sleep();
    pool.buoyancy.evaluate();
    EXPECT_TRUE(pool.body->isSleeping());
    // The box is wholly submerged, so the lift is its full area of 2 times density and gravity,
    // 20, even while it sleeps.
    EXPECT_NEAR(pool.body->force.y, 1.0f * 2.0f * gravity, 1e-4f);
}

}  // namespace
