#include <gtest/gtest.h>

#include "matchFixture.h"
#include "probe.h"
#include "starjoust/melee/boundaryListener.h"

using namespace starjoust;

namespace {

using WrapTest = MatchTest;

}  // namespace

TEST_F(WrapTest, CorrectsTheFirstAxisFoundOutside) {
    struct Case {
        ktVec2 from;
        ktVec2 to;
    };
    const Case cases[] = {
        {{401.0f, 10.0f}, {-395.0f, 10.0f}},
        {{-401.0f, 10.0f}, {395.0f, 10.0f}},
        {{0.0f, 251.0f}, {0.0f, -245.0f}},
        {{0.0f, -251.0f}, {0.0f, 245.0f}},
        {{401.0f, 300.0f}, {-395.0f, 300.0f}},  // y waits for a later report
        {{-395.0f, 300.0f}, {-395.0f, -245.0f}},
        {{400.0f, 10.0f}, {400.0f, 10.0f}},  // on the edge is inside
        {{-400.0f, -250.0f}, {-400.0f, -250.0f}},
        {{12.0f, -7.0f}, {12.0f, -7.0f}},
    };
    Probe probe(melee.world.get(), ktVec2(0.0f, 0.0f));
    for (const Case& c : cases) {
        probe.body->setCenterPosition(c.from);
        melee.wrapBody(probe.body);
        EXPECT_EQ(probe.body->worldCenter(), c.to) << c.from.x << ", " << c.from.y;
        EXPECT_EQ(probe.body->position(), c.to);
    }
}

TEST_F(WrapTest, OffCentreBodyShiftsByItsCentreOffset) {
    ktBodyDef def(ktVec2(0.0f, 0.0f), 0.0f);
    def.allowFreeze = false;
    ktBody* body = melee.world->createBody(def);
    ktCircleDef lobe(5.0f, 0.5f);
    lobe.localPosition = ktVec2(-0.5f, 0.5f);
    body->createShape(lobe);
    body->setMassFromShapes();

    body->setCenterPosition(ktVec2(400.5f, 10.5f));  // origin at (401, 10)
    ASSERT_EQ(body->position(), ktVec2(401.0f, 10.0f));
    melee.wrapBody(body);
    EXPECT_EQ(body->worldCenter(), ktVec2(-395.0f, 10.0f));
    EXPECT_EQ(body->position(), ktVec2(-394.5f, 9.5f));
}

TEST_F(WrapTest, BodyLeavingDuringAStepReentersOpposite) {
    // An empty world reporting to the match, so that nothing else is in the way.
    ktWorld world(melee.worldBounds, ktVec2(0.0f, 0.0f), false);
    world.setBoundaryListener(melee.boundaryListener.get());
    Probe probe(&world, ktVec2(0.0f, 200.0f), ktVec2(0.0f, 45.0f));
    for (int i = 0; i < 100; ++i) {
        world.step(melee.timeStep, 3, 1);
    }
    // Out through the top after about 67 steps, then 33 steps up from the bottom edge.
    EXPECT_FALSE(probe.body->isFrozen());
    EXPECT_GT(probe.body->position().y, -245.0f);
    EXPECT_LT(probe.body->position().y, -200.0f);
    EXPECT_FLOAT_EQ(probe.body->position().x, 0.0f);
}
