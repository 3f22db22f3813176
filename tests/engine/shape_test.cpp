/*
 * Tests a shape's life from definition to broad phase: the defaults, what ktShape::create copies
 * or refuses, and how a shape gains, moves, renews and loses its proxy. The factory tests need no
 * world. The proxy tests share a fixture whose broad phase reports pairs to a recorder, so they
 * can check the order of events as well as the proxy count. A shape must give up its proxy before
 * it is freed, because the proxy's userData points back at it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry_helpers.h"
#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"

namespace {

TEST(ShapeDef, Defaults) {
    ktShapeDef def;
    EXPECT_EQ(def.type, ktShapeType::unspecified);
    EXPECT_EQ(static_cast<int>(def.type), -1);
    EXPECT_EQ(def.userData, nullptr);
    EXPECT_FLOAT_EQ(def.friction, 1.0f);
    EXPECT_FLOAT_EQ(def.restitution, 0.0f);
    EXPECT_FLOAT_EQ(def.density, 0.0f);
    EXPECT_FALSE(def.isSensor);
    EXPECT_EQ(def.categoryBits, 1);
    EXPECT_EQ(def.maskBits, 0xFFFF);
    EXPECT_EQ(def.groupIndex, 0);
}

// Each value differs from the default checked above, so a field that create failed to copy would
// show up as a mismatch.
void fillCommonFields(ktShapeDef& def, void* userData) {
    def.userData = userData;
    def.friction = 0.3f;
    def.restitution = 0.6f;
    def.density = 2.0f;
    def.isSensor = true;
    def.categoryBits = 4;
    def.maskBits = 0x00F0;
    def.groupIndex = -2;
}

TEST(ShapeCreate, BuildsTheKindAndCopiesTheDefinition) {
    int tag = 0;
    ktCircleDef circleDef(0.0f, 1.5f);
    ktPolyDef polyDef(0.0f, {});
    polyDef.setAsBox(1.0f, 2.0f);
    ktShapeDef* defs[] = {&circleDef, &polyDef};
    for (ktShapeDef* def : defs) {
        fillCommonFields(*def, &tag);
        std::unique_ptr<ktShape> shape(ktShape::create(*def));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->type, def->type);
        EXPECT_EQ(shape->userData, &tag);
        EXPECT_FLOAT_EQ(shape->friction, 0.3f);
        EXPECT_FLOAT_EQ(shape->restitution, 0.6f);
        EXPECT_FLOAT_EQ(shape->density, 2.0f);
        EXPECT_TRUE(shape->isSensor);
        EXPECT_EQ(shape->categoryBits, 4);
        EXPECT_EQ(shape->maskBits, 0x00F0);
        EXPECT_EQ(shape->groupIndex, -2);
        // From here on the fields are not taken from the definition: a new shape belongs to no
        // broad phase, list or body until something attaches it.
        EXPECT_EQ(shape->proxyId, nullProxy);
        EXPECT_EQ(shape->next, nullptr);
        EXPECT_EQ(shape->body, nullptr);
        EXPECT_FLOAT_EQ(shape->sweepRadius, 0.0f);
        EXPECT_TRUE(shape->triangles.empty());
    }
    std::unique_ptr<ktShape> circle(ktShape::create(circleDef));
    ASSERT_NE(dynamic_cast<ktCircle*>(circle.get()), nullptr);
    EXPECT_FLOAT_EQ(static_cast<ktCircle*>(circle.get())->radius, 1.5f);
    std::unique_ptr<ktShape> polygon(ktShape::create(polyDef));
    ASSERT_NE(dynamic_cast<ktPolygon*>(polygon.get()), nullptr);
    EXPECT_EQ(static_cast<ktPolygon*>(polygon.get())->vertexCount, 4);
}

// Turns the outcome of create into text that can be compared. If a shape is built after all, it is
// deleted at once and "no error" makes the comparison fail; exceptions not derived from
// std::runtime_error pass through to the test framework.
std::string createError(const ktShapeDef& def) {
    try {
        delete ktShape::create(def);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(ShapeCreate, RefusesOtherKinds) {
    // Edge is a real kind with its own class, yet the factory refuses it just like the unspecified
    // type.
    for (ktShapeType type : {ktShapeType::unspecified, ktShapeType::edge, ktShapeType::fluidParticle}) {
        ktShapeDef def;
        def.type = type;
        EXPECT_EQ(createError(def), "Unknown shape type!") << "type " << static_cast<int>(type);
    }
}

TEST(ShapeCreate, PassesPolygonValidationErrorsOn) {
    // The corners run clockwise: the first two edges, (0, -2) and (-2, 0), have the cross product
    // 0*0 - (-2)*(-2) = -4. The error must reach the caller as an exception, not as a null shape.
    ktPolyDef def(1.0f, {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}});
    EXPECT_EQ(createError(def), "Polygon is non-conved, or too skinny");
}

// Records what the pair manager reports, in order.
class PairRecorder : public ktPairCallback {
public:
    void* pairAdded(void* a, void* b) override {
        events.push_back({true, a, b});
        return nullptr;
    }
    void pairRemoved(void* a, void* b, void*) override { events.push_back({false, a, b}); }

    struct Event {
        bool added;
        void* a;
        void* b;
        // Matches either side, so the tests do not depend on which shape of a pair is reported
        // first.
        bool involves(const void* shape) const { return a == shape || b == shape; }
    };
    std::vector<Event> events;
};

class ShapeProxy : public ::testing::Test {
protected:
    // The broad phase keeps reporting to the recorder, which is declared before it and therefore
    // is built first and destroyed last.
    ShapeProxy() : broadPhase(ktAABB{{-10.0f, -10.0f}, {10.0f, 10.0f}}, &recorder) {}

    std::unique_ptr<ktCircle> circle(float radius) { return std::make_unique<ktCircle>(ktCircleDef(1.0f, radius)); }

    // Looks for the shape itself among the user pointers the query returns, so other proxies in
    // the box do not matter.
    bool found(const ktShape* shape, const ktAABB& box) {
        for (void* user : broadPhase.query(box, 16)) {
            if (user == shape) {
                return true;
            }
        }
        return false;
    }

    PairRecorder recorder;
    ktBroadPhase broadPhase;
};

TEST_F(ShapeProxy, CreateAndDestroy) {
    auto shape = circle(1.0f);
    shape->createProxy(&broadPhase, makeTransform(2.0f, 2.0f, 0.0f));
    ASSERT_NE(shape->proxyId, nullProxy);
    ASSERT_NE(broadPhase.getProxy(shape->proxyId), nullptr);
    EXPECT_EQ(broadPhase.getProxy(shape->proxyId)->userData, shape.get());
    EXPECT_EQ(broadPhase.proxyCount, 1);

    shape->destroyProxy(&broadPhase);
    EXPECT_EQ(shape->proxyId, nullProxy);
    EXPECT_EQ(broadPhase.proxyCount, 0);
    shape->destroyProxy(&broadPhase);  // harmless without a proxy
    EXPECT_EQ(broadPhase.proxyCount, 0);
}

TEST_F(ShapeProxy, ShapesOutsideTheWorldGetNoProxy) {
    struct Case {
        const char* name;
        ktTransform xf;
    };
    // A radius-1 circle at x = 11 touches the world's right edge only along a line: not in range.
    for (const Case& c : {Case{"far outside", makeTransform(50.0f, 0.0f, 0.0f)},
                          Case{"touching the edge", makeTransform(11.0f, 0.0f, 0.0f)},
                          Case{"touching the bottom", makeTransform(0.0f, -11.0f, 0.0f)}}) {
        auto shape = circle(1.0f);
        shape->createProxy(&broadPhase, c.xf);
        EXPECT_EQ(shape->proxyId, nullProxy) << c.name;
        EXPECT_EQ(broadPhase.proxyCount, 0) << c.name;
    }
    // Centred at 10.5 the circle spans x from 9.5 to 11.5, so half a unit lies inside the world
    // and that is enough for a proxy.
    auto straddling = circle(1.0f);
    straddling->createProxy(&broadPhase, makeTransform(10.5f, 0.0f, 0.0f));
    EXPECT_NE(straddling->proxyId, nullProxy);
    straddling->destroyProxy(&broadPhase);
}

TEST_F(ShapeProxy, SynchronizeMovesTheProxyOverTheSweep) {
    auto shape = circle(0.5f);
    // Without a proxy synchronize returns false and does not create one, even though both
    // transforms are in range.
    EXPECT_FALSE(shape->synchronize(&broadPhase, makeTransform(0.0f, 0.0f, 0.0f), makeTransform(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(broadPhase.proxyCount, 0);

    shape->createProxy(&broadPhase, makeTransform(-5.0f, 0.0f, 0.0f));
    // The swept box runs from x = -0.5 to 4.5. The query around x = 2 below touches neither end
    // position, which reach only to 0.5 and down from 3.5, so finding the shape there proves that
    // the gap is covered.
    EXPECT_TRUE(shape->synchronize(&broadPhase, makeTransform(0.0f, 0.0f, 0.0f), makeTransform(4.0f, 0.0f, 0.0f)));
    broadPhase.commit();
    EXPECT_FALSE(found(shape.get(), ktAABB{{-6.0f, -1.0f}, {-4.0f, 1.0f}}));
    EXPECT_TRUE(found(shape.get(), ktAABB{{1.9f, -0.1f}, {2.1f, 0.1f}}));  // covered by the sweep between the ends

    int id = shape->proxyId;
    // This sweep lies wholly outside the world. Unlike refilterProxy, synchronize then reports
    // false but keeps the old proxy and its id.
    EXPECT_FALSE(shape->synchronize(&broadPhase, makeTransform(30.0f, 0.0f, 0.0f), makeTransform(40.0f, 0.0f, 0.0f)));
    EXPECT_EQ(shape->proxyId, id);
    EXPECT_TRUE(found(shape.get(), ktAABB{{1.9f, -0.1f}, {2.1f, 0.1f}}));  // left where it was
    shape->destroyProxy(&broadPhase);
}

TEST_F(ShapeProxy, RefilterReportsEveryPairAgain) {
    auto a = circle(1.0f);
    auto b = circle(1.0f);
    a->createProxy(&broadPhase, makeTransform(0.0f, 0.0f, 0.0f));
    b->createProxy(&broadPhase, makeTransform(1.0f, 0.0f, 0.0f));
    // The circles span x from -1 to 1 and from 0 to 2, so they overlap and give one pair. It is
    // reported without a call to commit here, whereas the synchronize test commits before it
    // queries.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0].added);
    recorder.events.clear();

    // The transform is unchanged, so the overlap is too; the pair is still removed first and then
    // added, which gives the callback a new decision on it.
    b->refilterProxy(&broadPhase, makeTransform(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_FALSE(recorder.events[0].added);
    EXPECT_TRUE(recorder.events[0].involves(a.get()) && recorder.events[0].involves(b.get()));
    EXPECT_TRUE(recorder.events[1].added);
    EXPECT_TRUE(recorder.events[1].involves(a.get()) && recorder.events[1].involves(b.get()));
    EXPECT_NE(b->proxyId, nullProxy);

    // Re-filtering out of the world leaves the shape without a proxy.
    recorder.events.clear();
    b->refilterProxy(&broadPhase, makeTransform(40.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->proxyId, nullProxy);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_FALSE(recorder.events[0].added);
    // The proxy left is a's; b lost its own, and the pair went with it.
    EXPECT_EQ(broadPhase.proxyCount, 1);

    // Without a proxy nothing happens, even in range.
    b->refilterProxy(&broadPhase, makeTransform(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->proxyId, nullProxy);
    EXPECT_EQ(broadPhase.proxyCount, 1);
    a->destroyProxy(&broadPhase);
}

}  // namespace
