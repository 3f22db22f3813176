/*
 * Checks how a contact carries its points from one evaluation to the next: which are reported as
 * added, persisting or removed, and which old impulses survive. Tests place two shapes, create one
 * contact and call evaluate directly instead of stepping a world. RecordingListener collects the
 * reports, and runSteps compares them with a table of Step entries. The steps of a table build on
 * each other, because the manifold left by one is the old state of the next, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry_helpers.h"
#include "kinetra/dynamics/contact/generator/ktCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyContact.h"
#include "placed_shapes.h"

namespace {

enum class Kind { add, persist, remove };

struct Report {
    Kind kind;
    ktContactPoint point;
};

// Stores a copy of each reported point in call order, so it can be read after evaluate has
// returned. Reports pile up across evaluations until the caller clears them.
class RecordingListener : public ktContactListener {
public:
    void add(const ktContactPoint& point) override { reports.push_back({Kind::add, point}); }
    void persist(const ktContactPoint& point) override { reports.push_back({Kind::persist, point}); }
    void remove(const ktContactPoint& point) override { reports.push_back({Kind::remove, point}); }
    void result(const ktContactResult&) override {}

    std::vector<Report> reports;
};

// Position, friction and velocity are not compared by runSteps; tests that need them read the
// listener directly.
struct Expected {
    Kind kind;
    float separation;
    ktVec2 normal;
};

// One evaluation after moving shape 2's body. Before it, every current point is given the impulses
// (i + 1, -(i + 1)), so `impulses` names which old point each new point continues (0 for a new one).
struct Step {
    const char* name;
    ktVec2 position;
    float angle;
    // In the order the listener receives them: in the tables below, points of the new manifold
    // come first and removed ones last.
    std::vector<Expected> reports;
    std::vector<float> impulses;
};

// Plays the steps on one contact, which keeps its manifold between them. A null listener skips the
// report checks only. A failed ASSERT ends the run, since later steps build on the failed one.
void runSteps(ktContact& contact, ktBody& mover, const std::vector<Step>& steps, RecordingListener* listener) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        mover.transform.set(step.position, step.angle);
        // The marks start at 1 so that a continued point cannot look like a new one, whose
        // impulses are 0. The tangent value has the opposite sign, which reveals a mix-up of the
        // two fields.
        for (int i = 0; i < contact.manifold.pointCount; ++i) {
            contact.manifold.points[i].normalImpulse = i + 1.0f;
            contact.manifold.points[i].tangentImpulse = -(i + 1.0f);
        }
        if (listener != nullptr) {
            listener->reports.clear();
        }
        contact.evaluate(listener);

        EXPECT_EQ(contact.manifoldCount, step.impulses.empty() ? 0 : 1);
        // Must stop on a mismatch, because the loop below indexes step.impulses by the manifold's
        // count.
        ASSERT_EQ(contact.manifold.pointCount, static_cast<int>(step.impulses.size()));
        for (int i = 0; i < contact.manifold.pointCount; ++i) {
            EXPECT_EQ(contact.manifold.points[i].normalImpulse, step.impulses[i]) << "point " << i;
            EXPECT_EQ(contact.manifold.points[i].tangentImpulse, -step.impulses[i]) << "point " << i;
        }
        if (listener == nullptr) {
            continue;
        }
        ASSERT_EQ(listener->reports.size(), step.reports.size());
        for (size_t i = 0; i < step.reports.size(); ++i) {
            EXPECT_EQ(listener->reports[i].kind, step.reports[i].kind) << "report " << i;
            EXPECT_NEAR(listener->reports[i].point.separation, step.reports[i].separation, 1e-5f) << "report " << i;
            EXPECT_VEC_NEAR(listener->reports[i].point.normal, step.reports[i].normal, 1e-5f);
        }
    }
}

// The circles of radius 1 have centres 1.5 apart, so they overlap by 0.5. Their facing surfaces
// lie at x = 1 and x = 0.5, and the expected position is the midpoint 0.75.
TEST(ContactUpdate, FirstReportCarriesThePointMixedMaterialAndRelativeVelocity) {
    ktCircleDef def1 = circleDef(1.0f);
    def1.friction = 0.5f;
    def1.restitution = 0.1f;
    ktCircleDef def2 = circleDef(1.0f);
    def2.friction = 0.08f;
    def2.restitution = 0.6f;
    PlacedCircle a(def1, {0, 0});
    PlacedCircle b(def2, {1.5f, 0});
    a.body.linearVelocity = {1, 0};
    b.body.angularVelocity = 2.0f;
    std::unique_ptr<ktContact> contact(createCircleContact(&a.shape, &b.shape));
    RecordingListener listener;
    contact->evaluate(&listener);

    ASSERT_EQ(listener.reports.size(), 1u);
    const ktContactPoint& cp = listener.reports[0].point;
    EXPECT_EQ(listener.reports[0].kind, Kind::add);
    EXPECT_EQ(cp.shape1, &a.shape);
    EXPECT_EQ(cp.shape2, &b.shape);
    EXPECT_VEC_NEAR(cp.position, ktVec2(0.75f, 0), 1e-6f);
    EXPECT_VEC_NEAR(cp.normal, ktVec2(1, 0), 1e-6f);
    EXPECT_FLOAT_EQ(cp.separation, -0.5f);
    // sqrt(0.5 * 0.08) = 0.2, the geometric mean, while the expected restitution is the larger of
    // 0.1 and 0.6.
    EXPECT_FLOAT_EQ(cp.friction, 0.2f);
    EXPECT_FLOAT_EQ(cp.restitution, 0.6f);
    // Body 2 turns at 2 about (1.5, 0): at (0.75, 0) it moves at (0, -1.5); body 1 moves at (1, 0).
    EXPECT_VEC_NEAR(cp.velocity, ktVec2(-1, -1.5f), 1e-6f);
}

// Separation is the centre distance minus 2, so 1.6 gives -0.4 and 1.2 gives -0.8. The remove step
// expects -0.8 again, the value of the last touching step, not the new gap of 1.
TEST(ContactUpdate, SinglePointContinuesWheneverBothStepsTouch) {
    PlacedCircle a(circleDef(1.0f), {0, 0});
    PlacedCircle b(circleDef(1.0f), {1.5f, 0});
    std::unique_ptr<ktContact> contact(createCircleContact(&a.shape, &b.shape));
    const std::vector<Step> steps = {
        {"first touch", {1.5f, 0}, 0, {{Kind::add, -0.5f, {1, 0}}}, {0}},
        {"still touching", {1.6f, 0}, 0, {{Kind::persist, -0.4f, {1, 0}}}, {1}},
        // The point jumps across; no ids are compared, so it still continues.
        {"touching elsewhere", {0, -1.2f}, 0, {{Kind::persist, -0.8f, {0, -1}}}, {1}},
        {"apart: the old point goes", {3, 0}, 0, {{Kind::remove, -0.8f, {0, -1}}}, {}},
        {"still apart", {4, 0}, 0, {}, {}},
    };
    RecordingListener listener;
    runSteps(*contact, b.body, steps, &listener);
}

// The circle touches along y but leaves along x, so a normal or position worked out from the new
// placement could not pass for the stored ones.
TEST(ContactUpdate, RemoveReportsTheOldPointAndNormal) {
    PlacedCircle a(circleDef(1.0f), {0, 0});
    PlacedCircle b(circleDef(1.0f), {0, 1.5f});
    std::unique_ptr<ktContact> contact(createCircleContact(&a.shape, &b.shape));
    RecordingListener listener;
    contact->evaluate(&listener);
    b.moveTo({5, 0});
    listener.reports.clear();
    contact->evaluate(&listener);
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].kind, Kind::remove);
    EXPECT_VEC_NEAR(listener.reports[0].point.normal, ktVec2(0, 1), 1e-6f);
    EXPECT_VEC_NEAR(listener.reports[0].point.position, ktVec2(0, 0.75f), 1e-6f);
}

// Box B over a box A at the origin. Flat on A's top face it touches at two points, both keyed by A's
// top edge; tilted by 0.3 only its lower corner stays; beside A's right face the key changes.
std::vector<Step> boxSteps() {
    // Turned by 0.3, the box's lowest corner lies sin(0.3) + cos(0.3), about 1.251, below its
    // centre. Adding A's half height of 1 and taking off 0.05 gives about 2.201, which sinks that
    // corner 0.05 into the top face. The other lower corner ends at about y = 1.54, clear of it.
    const float tiltedHeight = 1 + std::sin(0.3f) + std::cos(0.3f) - 0.05f;
    const ktVec2 up(0, 1);
    const ktVec2 right(1, 0);
    return {
        {"lands flat", {0, 1.95f}, 0, {{Kind::add, -0.05f, up}, {Kind::add, -0.05f, up}}, {0, 0}},
        {"rests", {0, 1.95f}, 0, {{Kind::persist, -0.05f, up}, {Kind::persist, -0.05f, up}}, {1, 2}},
        {"tilts: one point continues the first, the second goes", {0, tiltedHeight}, 0.3f,
         {{Kind::persist, -0.05f, up}, {Kind::remove, -0.05f, up}}, {1}},
        // The old point is reported with the old normal.
        {"beside the right face: new key", {1.9f, 0}, 0,
         {{Kind::add, -0.1f, right}, {Kind::add, -0.1f, right}, {Kind::remove, -0.05f, up}}, {0, 0}},
        {"apart", {3, 0}, 0, {{Kind::remove, -0.1f, right}, {Kind::remove, -0.1f, right}}, {}},
    };
}

// With two points at once, each has to find its own predecessor: in the resting step the first
// must receive 1 and the second 2, so swapping them fails.
TEST(ContactUpdate, MatchedPointsContinueByKeyInOrder) {
    PlacedPolygon a(boxDef(1, 1), {0, 0});
    PlacedPolygon b(boxDef(1, 1), {0, 1.95f});
    std::unique_ptr<ktContact> contact(createPolyContact(&a.shape, &b.shape));
    RecordingListener listener;
    runSteps(*contact, b.body, boxSteps(), &listener);
}

// Carrying impulses over must not depend on anyone receiving the reports.
TEST(ContactUpdate, WithoutAListenerImpulsesStillCarryOver) {
    PlacedPolygon a(boxDef(1, 1), {0, 0});
    PlacedPolygon b(boxDef(1, 1), {0, 1.95f});
    std::unique_ptr<ktContact> contact(createPolyContact(&a.shape, &b.shape));
    runSteps(*contact, b.body, boxSteps(), nullptr);
}

// The ball moves from the right face to the corner (1, 1). The persist report and the impulse of 1
// show that both places give the same key.
TEST(ContactUpdate, PolygonCirclePointKeepsItsKeyFromFaceToCorner) {
    PlacedPolygon box(boxDef(1, 1), {0, 0});
    PlacedCircle ball(circleDef(0.5f), {1.25f, 0});
    std::unique_ptr<ktContact> contact(createPolyCircleContact(&box.shape, &ball.shape));
    // From the corner (1, 1) to the ball's centre (1.3, 1.3) is about 0.424; minus the radius 0.5
    // that leaves about -0.076.
    const float cornerSeparation = 0.3f * std::sqrt(2.0f) - 0.5f;
    const ktVec2 diagonal(std::sqrt(0.5f), std::sqrt(0.5f));
    const std::vector<Step> steps = {
        {"on the face", {1.25f, 0}, 0, {{Kind::add, -0.25f, {1, 0}}}, {0}},
        {"on the corner", {1.3f, 1.3f}, 0, {{Kind::persist, cornerSeparation, diagonal}}, {1}},
        {"off", {2, 2}, 0, {{Kind::remove, cornerSeparation, diagonal}}, {}},
    };
    RecordingListener listener;
    runSteps(*contact, ball.body, steps, &listener);
}

TEST(ContactCreators, GiveTheirClassWithTheShapesInOrder) {
    PlacedPolygon box(boxDef(1, 1), {0, 0});
    PlacedCircle ball(circleDef(0.5f), {0, 0});
    PlacedCircle other(circleDef(0.5f), {0, 0});
    std::unique_ptr<ktContact> polyCircle(createPolyCircleContact(&box.shape, &ball.shape));
    std::unique_ptr<ktContact> circles(createCircleContact(&ball.shape, &other.shape));
    std::unique_ptr<ktContact> polys(createPolyContact(&box.shape, &box.shape));
    // dynamic_cast yields null for an unrelated class, so these checks pin the concrete type
    // behind each base pointer.
    EXPECT_NE(dynamic_cast<ktPolyCircleContact*>(polyCircle.get()), nullptr);
    EXPECT_NE(dynamic_cast<ktCircleContact*>(circles.get()), nullptr);
    EXPECT_NE(dynamic_cast<ktPolyContact*>(polys.get()), nullptr);
    EXPECT_EQ(polyCircle->shape1, &box.shape);
    EXPECT_EQ(polyCircle->shape2, &ball.shape);
    // The ball lies inside the box, yet there are no points: creating a contact does not evaluate
    // it.
    EXPECT_EQ(polyCircle->manifoldCount, 0);
    EXPECT_EQ(polyCircle->manifold.pointCount, 0);
}

}  // namespace
