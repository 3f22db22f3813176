#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kinetra/kinetra.h"

// A client that includes only the umbrella header builds and steps a world with every kind of shape, a
// joint and a force generator.
TEST(Umbrella, OneIncludeGivesTheWholeEngine) {
    auto particle = std::make_unique<ktFluidParticle>();
    {
        ktWorld world(ktAABB{{-50.0f, -50.0f}, {50.0f, 50.0f}}, {0.0f, -10.0f}, true);

        ktBody* ground = world.createBody(ktBodyDef({0.0f, 0.0f}, 0.0f));
        ktEdgeDef floor;
        floor.vertices = {{20.0f, 0.0f}, {-20.0f, 0.0f}};  // walked right to left, so its normal points up
        floor.isLoop = false;
        ASSERT_NE(ground->createShape(floor), nullptr);

        ktBodyDef ballDef({0.0f, 2.0f}, 0.0f);
        ballDef.allowFreeze = false;
        ktBody* ball = world.createBody(ballDef);
        ball->createShape(ktCircleDef(1.0f, 0.5f));
        ball->setMassFromShapes();

        ktBodyDef boxDef({3.0f, 2.0f}, 0.0f);
        boxDef.allowFreeze = false;
        ktBody* box = world.createBody(boxDef);
        ktPolyDef boxShape(1.0f, {});
        boxShape.setAsBox(0.5f, 0.5f);
        box->createShape(boxShape);
        box->setMassFromShapes();

        ktDistanceJointDef rod;
        rod.type = ktJointType::distance;
        rod.body1 = ball;
        rod.body2 = box;
        rod.localAnchor1 = {0.0f, 0.0f};
        rod.localAnchor2 = {0.0f, 0.0f};
        rod.length = 3.0f;
        ASSERT_NE(world.createJoint(rod), nullptr);

        ktAttractor pull(box, {0.0f, 10.0f}, 1.0f, 0.1f, 10.0f);
        world.addForceGenerator(&pull);

        particle->position = particle->previousPosition = {-5.0f, 3.0f};
        particle->setMass(1.0f);
        world.addFluidParticle(particle.get());
        particle->createProxy(world.broadPhase.get(), ktTransform());

        for (int i = 0; i < 120; ++i) {
            world.step(1.0f / 60.0f, 8, 3);
        }
        // The ball rests on the floor and the rod holds.
        EXPECT_NEAR(ball->worldCenter().y, 0.5f, 0.05f);
        EXPECT_NEAR(length(box->worldCenter() - ball->worldCenter()), 3.0f, 0.05f);
        EXPECT_TRUE(std::isfinite(particle->position.y));
        EXPECT_EQ(world.fluidParticles().size(), 1u);
        EXPECT_EQ(world.jointCount, 1);
    }
}
