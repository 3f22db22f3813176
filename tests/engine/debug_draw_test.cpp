/*
 * Checks what the world's debug drawing emits for each flag, by recording the calls instead of
 * rendering them. DrawScene builds one fixed scene and steps it; its draw method hands a fresh
 * RecordingDraw to the world with the chosen flags and returns it. Tests filter the recorded calls
 * by kind and compare them with positions, boxes and anchors read from the same bodies and joint.
 * Drawing and reading must happen with no step in between, or the two sides would describe
 * different moments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/ktDebugDraw.h"
#include "test_scene.h"

namespace {

using testscene::addBox;
using testscene::addCircle;

// Keeps every call, flattened to a kind, its points and a colour.
struct RecordingDraw : ktDebugDraw {
    enum class Kind { polygon, solidPolygon, circle, solidCircle, segment, transform, point };
    // The fields depend on the kind: a solid circle stores its centre and then its axis, a
    // transform its position and first rotation column, and a point keeps its size in radius.
    struct Call {
        Kind kind;
        std::vector<ktVec2> points;
        float radius = 0.0f;
        ktColor color;
    };

    // The vertices are copied, because a span only views the caller's memory, which need not
    // outlive the call.
    void drawPolygon(std::span<const ktVec2> v, const ktColor& c) override {
        calls.push_back({Kind::polygon, {v.begin(), v.end()}, 0.0f, c});
    }
    void drawSolidPolygon(std::span<const ktVec2> v, const ktColor& c) override {
        calls.push_back({Kind::solidPolygon, {v.begin(), v.end()}, 0.0f, c});
    }
    void drawCircle(const ktVec2& p, float r, const ktColor& c) override { calls.push_back({Kind::circle, {p}, r, c}); }
    void drawSolidCircle(const ktVec2& p, float r, const ktVec2& axis, const ktColor& c) override {
        calls.push_back({Kind::solidCircle, {p, axis}, r, c});
    }
    void drawSegment(const ktVec2& a, const ktVec2& b, const ktColor& c) override {
        calls.push_back({Kind::segment, {a, b}, 0.0f, c});
    }
    void drawTransform(const ktTransform& xf) override {
        calls.push_back({Kind::transform, {xf.position, xf.rotation.col1}, 0.0f, {}});
    }
    void drawPoint(const ktVec2& p, float size, const ktColor& c) override {
        calls.push_back({Kind::point, {p}, size, c});
    }

    // Returns copies in draw order, so the result stays valid when the recorder is a temporary, as
    // in scene.draw(...).of(...).
    std::vector<Call> of(Kind kind) const {
        std::vector<Call> found;
        for (const Call& call : calls) {
            if (call.kind == kind) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<Call> calls;
};
using Kind = RecordingDraw::Kind;

// A ball resting on a static box floor, with a pendulum bob hung from the floor by a revolute joint.
struct DrawScene : testscene::Scene {
    // The floor's top is at y = 1, so the ball of radius 0.5 at y = 1.5 starts just touching it.
    DrawScene() : Scene({0.0f, -10.0f}) {
        ground = body({0.0f, 0.0f});
        addBox(ground, 10.0f, 1.0f, 0.0f);
        ball = body({0.0f, 1.5f});
        addCircle(ball, 0.5f);
        ball->setMassFromShapes();
        bob = body({5.0f, -4.0f}, 0.3f);
        addBox(bob, 0.5f, 0.25f);
        bob->setMassFromShapes();
        ktRevoluteJointDef def;
        def.type = ktJointType::revolute;
        def.body1 = ground;
        def.body2 = bob;
        // The ground sits unrotated at the origin, so this is also the world point (5, -2), below
        // the floor's underside at y = -1. The bob's anchor starts near (4.70, -3.04), about 1.09
        // away, and the first steps have to pull the two together.
        def.localAnchor1 = ktVec2(5.0f, -2.0f);
        def.localAnchor2 = ktVec2(0.0f, 1.0f);
        joint = world.createJoint(def);
    }
    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            world.step(1.0f / 60.0f, 10, 8);
        }
    }
    RecordingDraw draw(uint32_t flags) const {
        RecordingDraw d;
        world.debugDraw(d, flags);
        return d;
    }

    ktBody* ground = nullptr;
    ktBody* ball = nullptr;
    ktBody* bob = nullptr;
    ktJoint* joint = nullptr;
};

// Compares without a tolerance, so an expected colour must be given as exactly the float values
// that are drawn.
bool sameColor(const ktColor& a, const ktColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The scene is stepped first and holds shapes and a joint that could be drawn, so an empty result
// comes from the flags alone.
TEST(DebugDraw, NoFlagsDrawNothing) {
    DrawScene scene;
    scene.run(10);
    EXPECT_TRUE(scene.draw(0).calls.empty());
}

TEST(DebugDraw, ShapesInWorldCoordinatesColouredByState) {
    DrawScene scene;
    scene.run(5);
    const RecordingDraw d = scene.draw(ktDebugDraw::shapeBit);
    ASSERT_EQ(d.calls.size(), 3u);
    const auto circles = d.of(Kind::solidCircle);
    ASSERT_EQ(circles.size(), 1u);
    // Equality is exact here: the drawn centre should be the body's position itself, as the circle
    // sits at the body origin.
    EXPECT_EQ(circles[0].points[0].x, scene.ball->position().x);
    EXPECT_EQ(circles[0].points[0].y, scene.ball->position().y);
    EXPECT_EQ(circles[0].radius, 0.5f);
    EXPECT_TRUE(sameColor(circles[0].color, {0.9f, 0.9f, 0.9f}));

    int staticPolygons = 0;
    for (const auto& poly : d.of(Kind::solidPolygon)) {
        ASSERT_EQ(poly.points.size(), 4u);
        // The static green stands for the floor, and another colour is taken for the bob. A
        // wrongly coloured box is then measured against the other box's size and fails below.
        const ktBody* owner = sameColor(poly.color, {0.5f, 0.9f, 0.5f}) ? scene.ground : scene.bob;
        staticPolygons += owner == scene.ground ? 1 : 0;
        // Every drawn corner is a corner of the owner's shape, moved by the owner's transform.
        for (const ktVec2& corner : poly.points) {
            // Going back to local coordinates removes the bob's swing, and the absolute values
            // make the corner order irrelevant: each floor corner gives (10, 1).
            const ktVec2 local = owner->localPoint(corner);
            const float halfWidth = owner == scene.ground ? 10.0f : 0.5f;
            const float halfHeight = owner == scene.ground ? 1.0f : 0.25f;
            EXPECT_NEAR(std::abs(local.x), halfWidth, 1e-4f);
            EXPECT_NEAR(std::abs(local.y), halfHeight, 1e-4f);
        }
    }
    EXPECT_EQ(staticPolygons, 1);

    // Ten more simulated seconds let the ball come to rest. The assert ensures that the colour
    // check really sees a sleeping body.
    scene.run(600);
    ASSERT_TRUE(scene.ball->isSleeping());
    const auto asleep = scene.draw(ktDebugDraw::shapeBit).of(Kind::solidCircle);
    EXPECT_TRUE(sameColor(asleep[0].color, {0.5f, 0.5f, 0.9f}));
}

// Half a second of stepping closes the initial gap between the anchors before they are compared.
TEST(DebugDraw, JointsRunAnchorToAnchor) {
    DrawScene scene;
    scene.run(30);
    const auto segments = scene.draw(ktDebugDraw::jointBit).of(Kind::segment);
    ASSERT_EQ(segments.size(), 1u);
    const ktVec2 a1 = scene.joint->getWorldAnchor1();
    const ktVec2 a2 = scene.joint->getWorldAnchor2();
    EXPECT_EQ(segments[0].points[0].x, a1.x);
    EXPECT_EQ(segments[0].points[0].y, a1.y);
    EXPECT_EQ(segments[0].points[1].x, a2.x);
    EXPECT_EQ(segments[0].points[1].y, a2.y);
    // The pin holds: both anchors meet at the hanging point within the joint's slop.
    EXPECT_NEAR(length(a1 - ktVec2(5.0f, -2.0f)), 0.0f, 1e-6f);
    EXPECT_LT(length(a2 - a1), 2.0f * linearSlop);
}

TEST(DebugDraw, ProxyBoxesCoverTheirShapes) {
    DrawScene scene;
    scene.run(20);
    const auto boxes = scene.draw(ktDebugDraw::proxyBit).of(Kind::polygon);
    ASSERT_EQ(static_cast<int>(boxes.size()), scene.world.proxyCount());
    // Each of these bodies has a single shape, so the head of shapeList covers the whole body.
    for (const ktBody* body : {scene.ground, scene.ball, scene.bob}) {
        ktAABB shapeBox;
        body->shapeList->computeAABB(shapeBox, body->transform);
        // Mapping the integer bounds back rounds by float steps; a moving body's box also spans its last step.
        const float rounding = 1e-4f;
        // Limits how far a drawn box may reach beyond the shape; without it one oversized box
        // could satisfy every body. For a ball spanning x from -0.5 to 0.5, the box's lower x must
        // be above -0.75 and at most -0.4999.
        const float sweep = 0.25f;
        const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const RecordingDraw::Call& b) {
            // Points 0 and 2 are opposite corners of the outline, taken here as the lower and the
            // upper one.
            const ktVec2 lower = b.points[0];
            const ktVec2 upper = b.points[2];
            return lower.x <= shapeBox.lower.x + rounding && lower.y <= shapeBox.lower.y + rounding &&
                   upper.x >= shapeBox.upper.x - rounding && upper.y >= shapeBox.upper.y - rounding &&
                   lower.x > shapeBox.lower.x - sweep && lower.y > shapeBox.lower.y - sweep &&
                   upper.x < shapeBox.upper.x + sweep && upper.y < shapeBox.upper.y + sweep;
        });
        EXPECT_TRUE(covered);
    }
}

TEST(DebugDraw, ContactPointsLieOnTheFloorWithUpwardNormals) {
    DrawScene scene;
    scene.run(120);
    // The whole recorder is kept rather than one kind of call, because the points, the normals and
    // its axisScale are all needed.
    const RecordingDraw d = scene.draw(ktDebugDraw::contactBit);
    const auto points = d.of(Kind::point);
    const auto normals = d.of(Kind::segment);
    ASSERT_EQ(points.size(), 1u);  // ball on floor; the pendulum hangs clear
    ASSERT_EQ(normals.size(), 1u);
    EXPECT_NEAR(points[0].points[0].x, scene.ball->position().x, 1e-3f);
    EXPECT_NEAR(points[0].points[0].y, 1.0f, 2.0f * linearSlop);
    // The segment should be axisScale long. When its y part alone also has that size, no sideways
    // part is left, so the normal is vertical.
    const ktVec2 n = normals[0].points[1] - normals[0].points[0];
    EXPECT_NEAR(length(n), d.axisScale, 1e-5f);
    // The manifold normal points from the first shape to the second: along y either way.
    EXPECT_NEAR(std::abs(n.y), d.axisScale, 1e-5f);
}

TEST(DebugDraw, CentresOfMassAndCores) {
    DrawScene scene;
    scene.run(15);
    const auto frames = scene.draw(ktDebugDraw::centerOfMassBit).of(Kind::transform);
    ASSERT_EQ(static_cast<int>(frames.size()), scene.world.bodyCount);
    // A recorded frame does not name its body, so the bob's is recognised by its exact centre of
    // mass.
    const auto isBob = [&](const RecordingDraw::Call& f) {
        return f.points[0].x == scene.bob->worldCenter().x && f.points[0].y == scene.bob->worldCenter().y;
    };
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), isBob), 1);

    const RecordingDraw core = scene.draw(ktDebugDraw::coreShapeBit);
    const auto rings = core.of(Kind::circle);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_FLOAT_EQ(rings[0].radius, 0.5f - toiSlop);
    // The first corner's height in the floor's frame tells the boxes apart: the floor's core has
    // it at 1 - toiSlop, just under 1, while the bob hangs well below y = -1.
    for (const auto& poly : core.of(Kind::polygon)) {
        // A core box is the box shrunk by toiSlop on every side.
        const ktBody* owner = std::abs(scene.ground->localPoint(poly.points[0]).y) < 1.0f ? scene.ground : scene.bob;
        const float halfHeight = owner == scene.ground ? 1.0f : 0.25f;
        EXPECT_NEAR(std::abs(owner->localPoint(poly.points[0]).y), halfHeight - toiSlop, 1e-4f);
    }
}

}  // namespace
