/*
 * Builds a chain of eight boxes whose joint kinds and settings follow from one variant number,
 * steps it 300 times and compares a hash of the final world with a recorded one. The parameter
 * supplies both the variant and its expected hash, and each test gets a fresh world, so nothing
 * carries over between variants. Body order, joint order and every constant feed the result, so
 * changing one of them calls for new hashes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ios>
#include <ostream>
#include <string>

#include "bench/scenes/sceneWorld.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/ktWorld.h"

// Chains of boxes linked by every joint kind, with limits (apart and equal) and motors, stepped with
// changing step lengths, must end in exactly the recorded states: the joints' solves keep their float
// results bit for bit.

namespace {

// The box sits 0.1 along the body's x axis, so the centre of mass differs from the body's origin
// and the joints work with offset centres. The mass is set after the shape is attached because it
// is computed from the shapes.
ktBody* addBox(ktWorld& world, ktVec2 position, float angle, float halfWidth, float density) {
    ktBodyDef def(position, angle);
    def.allowFreeze = false;
    ktBody* body = world.createBody(def);
    ktPolyDef box(density, {});
    box.setAsBox(halfWidth, 0.25f, {0.1f, 0.0f}, 0.0f);
    body->createShape(box);
    body->setMassFromShapes();
    return body;
}

// Eight boxes, each joined to the one before (the first to the ground) by the kind the variant's
// rotation picks, and a gear between the chain's first revolute and prismatic joints when both
// hang from the ground.
void buildChain(ktWorld& world, int variant) {
    ktBody* previous = world.groundBody;
    ktJoint* firstRevolute = nullptr;
    ktJoint* firstPrismatic = nullptr;
    for (int i = 0; i < 8; ++i) {
        // For variant 2 and i = 3 this gives position (5.1, 1.4), angle 0.3, half width 0.7 and
        // density 2.5. From variant 3 on, a box is at least 1.6 wide, more than the 1.5 step
        // between neighbours.
        ktBody* body = addBox(world, {1.5f * i + 0.3f * variant, 2.0f - 0.2f * i}, 0.1f * i, 0.5f + 0.1f * variant,
                              1.0f + 0.5f * i);
        const ktVec2 anchor = body->worldCenter() + ktVec2(-0.7f, 0.3f);
        // Eight boxes over five cases bring each case up at least once and three of them twice.
        // Variant 3, for example, runs 3, 4, 0, 1, 2, 3, 4, 0.
        switch ((i + variant) % 5) {
            case 0: {
                ktRevoluteJointDef def;
                def.initialize(previous, body, anchor);
                // Limits are on in odd variants and equal when the variant divides by 3, so only
                // variant 3 solves with equal limits here, and it also runs the motor.
                def.enableLimit = variant % 2 == 1;
                def.lowerAngle = -0.3f;
                def.upperAngle = variant % 3 == 0 ? -0.3f : 0.4f;
                def.enableMotor = variant > 2;
                def.motorSpeed = 1.0f;
                def.maxMotorTorque = 50.0f;
                ktJoint* joint = world.createJoint(def);
                firstRevolute = firstRevolute != nullptr ? firstRevolute : joint;
                break;
            }
            case 1: {
                ktPrismaticJointDef def;
                def.initialize(previous, body, anchor, {0.6f, 0.8f});
                // Always limited; variants 1 and 4 make the limits equal, the first with the motor
                // and the second without.
                def.enableLimit = true;
                def.lowerTranslation = -0.5f;
                def.upperTranslation = variant % 3 == 1 ? -0.5f : 0.5f;
                def.enableMotor = variant % 2 == 1;
                def.motorSpeed = -1.0f;
                def.maxMotorForce = 3000.0f;
                ktJoint* joint = world.createJoint(def);
                firstPrismatic = firstPrismatic != nullptr ? firstPrismatic : joint;
                break;
            }
            case 2: {
                ktLineJointDef def;
                def.initialize(previous, body, anchor, {0.8f, -0.6f});
                // Variant 4 leaves the motor running with no limit; variants 2 and 5 have equal
                // limits.
                def.enableLimit = variant != 4;
                def.lowerTranslation = -0.2f;
                def.upperTranslation = variant % 3 == 2 ? -0.2f : 0.3f;
                def.enableMotor = variant % 2 == 0;
                def.motorSpeed = 2.0f;
                def.maxMotorForce = 2000.0f;
                world.createJoint(def);
                break;
            }
            case 3: {
                ktDistanceJointDef def;
                // The anchors are the offset point and the box's centre, about 0.76 apart, which
                // keeps the rod's direction defined.
                def.initialize(previous, body, anchor, body->worldCenter());
                if (variant % 2 == 1) {
                    def.frequencyHz = 2.0f;
                    def.dampingRatio = 0.3f;
                }
                world.createJoint(def);
                break;
            }
            default: {
                ktMouseJointDef def;
                // Ties the box to the ground instead of to the previous one, so the chain is
                // interrupted here; the next box still links to this one.
                def.initialize(world.groundBody, body, body->worldCenter() + ktVec2(0.5f, 0.5f));
                def.maxForce = 100.0f;
                def.frequencyHz = 3.0f;
                def.dampingRatio = 0.7f;
                world.createJoint(def);
                break;
            }
        }
        previous = body;
    }
    if (firstRevolute != nullptr && firstPrismatic != nullptr && firstRevolute->getBody1() == world.groundBody &&
        firstPrismatic->getBody1() == world.groundBody) {
        ktGearJointDef def;
        def.initialize(firstRevolute, firstPrismatic, 0.7f);
        world.createJoint(def);
    }
}

struct JointGoldenCase {
    int variant;
    uint64_t hash;
};

// Found by argument-dependent lookup, so it must stay in the struct's namespace; failures then
// name the variant instead of dumping raw bytes.
void PrintTo(const JointGoldenCase& c, std::ostream* os) { *os << "variant " << c.variant; }

class JointGoldenTest : public ::testing::TestWithParam<JointGoldenCase> {};

TEST_P(JointGoldenTest, ChainEndsInTheRecordedState) {
    ktAABB box;
    box.lower = {-200.0f, -200.0f};
    box.upper = {200.0f, 200.0f};
    ktWorld world(box, {0.0f, -10.0f}, true);
    buildChain(world, GetParam().variant);
    for (int s = 0; s < 300; ++s) {
        // Steps 3, 10, 17 and so on last twice as long, so impulses carried between steps are
        // rescaled on entering and leaving each of them.
        world.step(s % 7 == 3 ? 1.0f / 30.0f : 1.0f / 60.0f, 10, 8);
    }
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        // Stops before the hash comparison, so a state that blew up is reported as such and not as
        // a mere mismatch.
        ASSERT_TRUE(std::isfinite(body->position().x) && std::isfinite(body->position().y) &&
                    std::isfinite(body->angle()));
    }
    EXPECT_EQ(worldStateHash(world), GetParam().hash) << std::hex << worldStateHash(world);
}

// Variants 0 to 5 cover every pairing of the modulo 2 and modulo 3 choices in buildChain.
INSTANTIATE_TEST_SUITE_P(Variants, JointGoldenTest,
                         ::testing::Values(JointGoldenCase{0, 0xeebe88423b78ec0dull}, JointGoldenCase{1, 0x01e79e6ffa2a1e7bull},
                                           JointGoldenCase{2, 0x78bd89bed487165eull}, JointGoldenCase{3, 0xa005345dd0400ec9ull},
                                           JointGoldenCase{4, 0x0a33ac99b4fa3bc8ull}, JointGoldenCase{5, 0x15ee2c622d1c9cf6ull}),
                         [](const auto& info) { return "Variant" + std::to_string(info.param.variant); });

}  // namespace
