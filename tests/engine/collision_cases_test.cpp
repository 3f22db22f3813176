#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "kinetra/collision/pairwise/ktDistance.h"
#include "kinetra/collision/pairwise/ktTimeOfImpact.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactFactory.h"
#include "tests/engine/geometry_helpers.h"
#include "tests/engine/placed_shapes.h"
#include "tests/engine/test_scene.h"

using testscene::Scene;

namespace {

// ---- A manifold without points ----

struct EmptyManifoldCase {
    const char* name;
    std::function<ktShape*(ktBody*)> makeGround;
    std::function<ktShape*(ktBody*)> makeMover;
    ktVec2 touching;  // the mover's position where the shapes overlap
    int points;
};

std::vector<EmptyManifoldCase> emptyManifoldCases() {
    auto circle = [](float radius) { return [radius](ktBody* b) { return testscene::addCircle(b, radius); }; };
    auto box = [](ktBody* b) { return testscene::addBox(b, 1.0f, 1.0f); };
    // An open chain of one link from (5, 0) to (-5, 0), facing up.
    auto edge = [](ktBody* b) {
        ktEdgeDef def;
        def.isLoop = false;
        def.vertices = {{5.0f, 0.0f}, {-5.0f, 0.0f}};
        return b->createShape(def);
    };
    return {
        {"circle and circle", circle(1.0f), circle(1.0f), {1.5f, 0.0f}, 1},
        {"polygon and circle", box, circle(0.5f), {1.25f, 0.0f}, 1},
        {"polygon and polygon", box, box, {1.9f, 0.0f}, 2},
        {"edge and circle", edge, circle(1.0f), {0.0f, 0.5f}, 1},
        {"polygon and edge", edge, box, {0.0f, 0.99f}, 2},
    };
}

// With no points, whatever the point slots still hold is stale: it is neither continued nor reported
// as removed, even when it carries the very ids the new points will have.
TEST(CollisionCaseEmptyManifold, StalePointsAreNeitherContinuedNorRemoved) {
    for (const EmptyManifoldCase& c : emptyManifoldCases()) {
        SCOPED_TRACE(c.name);
        Scene scene;
        ktShape* ground = c.makeGround(scene.body({0.0f, 0.0f}));
        ktBody* mover = scene.dynamicBody(c.touching);
        ktShape* moving = c.makeMover(mover);
        ktContactFactory factory;
        std::unique_ptr<ktContact> contact(factory.create(ground, moving));
        ASSERT_NE(contact, nullptr);

        auto makeStale = [&] {
            for (ktManifoldPoint& p : contact->manifold.points) {
                p.normalImpulse = 5.0f;
                p.tangentImpulse = 6.0f;
            }
            contact->manifold.normal = {7.0f, 7.0f};
            contact->manifold.pointCount = 0;
        };

        contact->evaluate(nullptr);
        ASSERT_EQ(contact->manifold.pointCount, c.points);
        makeStale();
        testscene::RecordingListener listener;
        contact->evaluate(&listener);
        ASSERT_EQ(contact->manifold.pointCount, c.points);
        EXPECT_EQ(listener.added.size(), static_cast<size_t>(c.points));
        EXPECT_TRUE(listener.persisted.empty());
        EXPECT_TRUE(listener.removed.empty());
        for (int i = 0; i < c.points; ++i) {
            EXPECT_EQ(contact->manifold.points[i].normalImpulse, 0.0f) << "point " << i;
            EXPECT_EQ(contact->manifold.points[i].tangentImpulse, 0.0f) << "point " << i;
        }

        makeStale();
        mover->setTransform({40.0f, 40.0f}, 0.0f);
        testscene::RecordingListener apart;
        contact->evaluate(&apart);
        EXPECT_EQ(contact->manifold.pointCount, 0);
        EXPECT_EQ(contact->manifoldCount, 0);
        EXPECT_TRUE(apart.added.empty() && apart.persisted.empty() && apart.removed.empty());
    }
}

// ---- Points matched by key ----

// A contact whose next manifold is written by the test, updated as the polygon contacts are.
struct ScriptedContact : ktContact {
    ScriptedContact(ktShape* a, ktShape* b) : ktContact(a, b) {}
    void evaluate(ktContactListener* listener) override {
        ktManifold old = manifold;
        manifold = next;
        updateMatchedPoints(*this, old, listener);
    }
    ktManifold next;
};

struct ScriptedPoint {
    ktContactID id;
    float separation;  // tells the points apart in the reports
};

ktManifold scripted(const std::vector<ScriptedPoint>& points, float impulseScale) {
    ktManifold m;
    m.normal = {0.0f, 1.0f};
    m.pointCount = static_cast<int>(points.size());
    for (int i = 0; i < m.pointCount; ++i) {
        m.points[i].id = points[i].id;
        m.points[i].separation = points[i].separation;
        m.points[i].normalImpulse = impulseScale * (i + 1.0f);
        m.points[i].tangentImpulse = -impulseScale * (i + 1.0f);
    }
    return m;
}

TEST(CollisionCaseMatchedKeys, OnlyTheReferenceEdgeIdentifiesAPoint) {
    ktContactID id(3, 7, 1, 1);
    EXPECT_EQ(id.key, 3);
    id.key = 5;
    EXPECT_EQ(id.referenceEdge, 5);
    EXPECT_EQ(id.incidentEdge, 7);
    EXPECT_EQ(id.incidentVertex, 1);
    EXPECT_EQ(id.flipped, 1);
}

// Old points carry impulses 1 and 2 (separations -0.1 and -0.2), new ones -0.3 and -0.4. A new point
// takes the impulse of the first old point with its reference edge that no earlier new point took,
// whatever the other id fields say.
TEST(CollisionCaseMatchedKeys, NewPointsTakeOldImpulsesInOrder) {
    const ktContactID a3(3, 0, 0, 0);
    const ktContactID b3(3, 1, 1, 0);
    const ktContactID edge2(2, 1, 0, 0);
    const ktContactID edge4(4, 0, 1, 0);
    struct Case {
        const char* name;
        std::vector<ScriptedPoint> old;
        std::vector<ScriptedPoint> next;
        std::vector<float> impulses;  // taken by the new points, 0 for an added one
        int persisted;
        int added;
        std::vector<float> removed;  // separations of the old points reported gone
    };
    const Case cases[] = {
        {"both on edge 3, features swapped", {{a3, -0.1f}, {b3, -0.2f}}, {{b3, -0.3f}, {a3, -0.4f}}, {1, 2}, 2, 0,
         {}},
        {"two on edge 3 become one", {{a3, -0.1f}, {b3, -0.2f}}, {{b3, -0.3f}}, {1}, 1, 0, {-0.2f}},
        {"one on edge 3 becomes two", {{a3, -0.1f}}, {{b3, -0.3f}, {a3, -0.4f}}, {1, 0}, 1, 1, {}},
        {"keys cross over", {{a3, -0.1f}, {edge2, -0.2f}}, {{edge2, -0.3f}, {a3, -0.4f}}, {2, 1}, 2, 0, {}},
        {"a new key comes first", {{a3, -0.1f}, {b3, -0.2f}}, {{edge4, -0.3f}, {b3, -0.4f}}, {0, 1}, 1, 1,
         {-0.2f}},
        {"no key in common", {{a3, -0.1f}, {b3, -0.2f}}, {{edge2, -0.3f}}, {0}, 0, 1, {-0.1f, -0.2f}},
    };
    PlacedCircle s1(circleDef(1.0f), {0.0f, 0.0f});
    PlacedCircle s2(circleDef(1.0f), {0.0f, 1.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedContact contact(&s1.shape, &s2.shape);
        contact.manifold = scripted(c.old, 1.0f);
        contact.next = scripted(c.next, 9.0f);
        testscene::RecordingListener listener;
        contact.evaluate(&listener);

        ASSERT_EQ(contact.manifold.pointCount, static_cast<int>(c.impulses.size()));
        for (size_t i = 0; i < c.impulses.size(); ++i) {
            EXPECT_EQ(contact.manifold.points[i].normalImpulse, c.impulses[i]) << "point " << i;
            EXPECT_EQ(contact.manifold.points[i].tangentImpulse, -c.impulses[i]) << "point " << i;
        }
        EXPECT_EQ(listener.persisted.size(), static_cast<size_t>(c.persisted));
        EXPECT_EQ(listener.added.size(), static_cast<size_t>(c.added));
        ASSERT_EQ(listener.removed.size(), c.removed.size());
        for (size_t i = 0; i < c.removed.size(); ++i) {
            EXPECT_EQ(listener.removed[i].separation, c.removed[i]) << "removal " << i;
        }
    }
}

// ---- Pairs with an edge ----

// Distance measures circles and polygons only: any pair with an edge is 0, with the points left as
// they were, so continuous collision stops such a pair at once even when it is far and closing fast.
TEST(CollisionCaseEdgePairs, HaveNoDistanceAndStopAtOnce) {
    ktEdge edge({-1.0f, 0.0f}, {1.0f, 0.0f}, ktEdgeDef());
    ktEdge otherEdge({-1.0f, 0.0f}, {1.0f, 0.0f}, ktEdgeDef());
    ktCircle circle(circleDef(0.5f));
    ktPolygon box(boxDef(0.5f, 0.5f));
    for (ktShape* s : std::initializer_list<ktShape*>{&edge, &otherEdge, &circle, &box}) {
        s->updateSweepRadius({0.0f, 0.0f});
    }
    struct Case {
        const char* name;
        const ktShape* shape1;
        const ktShape* shape2;
    };
    const Case cases[] = {
        {"edge, circle", &edge, &circle}, {"circle, edge", &circle, &edge}, {"edge, polygon", &edge, &box},
        {"polygon, edge", &box, &edge},   {"edge, edge", &edge, &otherEdge},
    };
    const ktTransform xf1 = makeTransform(0.0f, 0.0f, 0.0f);
    const ktTransform xf2 = makeTransform(10.0f, 0.0f, 0.0f);
    ktMotionSweep still;
    ktMotionSweep closing;
    closing.startCenter = {10.0f, 0.0f};
    closing.center = {-10.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktVec2 x1(3.0f, 4.0f);
        ktVec2 x2(-5.0f, 6.0f);
        EXPECT_EQ(distance(x1, x2, c.shape1, xf1, c.shape2, xf2), 0.0f);
        EXPECT_EQ(x1, ktVec2(3.0f, 4.0f));
        EXPECT_EQ(x2, ktVec2(-5.0f, 6.0f));
        EXPECT_EQ(timeOfImpact(c.shape1, still, c.shape2, closing), 0.0f);
    }
}

}  // namespace
