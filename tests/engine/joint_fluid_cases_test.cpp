#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/contact/generator/ktFluidContact.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKPoly6.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKSpiky.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "tests/engine/fluid_rig.h"
#include "tests/engine/joint_rig.h"
#include "tests/engine/test_scene.h"

using fluidrig::FluidScene;
using jointrig::dt;
using jointrig::placeBody;
using jointrig::rodBetween;
using jointrig::stepRecord;
using testscene::contactBetween;
using testscene::Scene;

namespace {

std::vector<const ktJoint*> jointsOf(const ktBody* body) {
    std::vector<const ktJoint*> joints;
    for (const ktJointEdge* e = body->jointList; e != nullptr; e = e->next) {
        joints.push_back(e->joint);
    }
    return joints;
}

class JointFluidCaseCollideConnected : public ::testing::TestWithParam<bool> {};

// A box resting on a slab: their contact is touching with two points. A joint that lets the bodies
// collide re-filters nothing, so the very same contact lives on through the joint's creation and
// destruction, and the listener hears no point leave or arrive. One that forbids it drops the contact
// at the next commit and brings it back once the joint is gone.
TEST_P(JointFluidCaseCollideConnected, OnlyAForbiddingJointRefiltersTheBodies) {
    const bool collideConnected = GetParam();
    Scene scene({0.0f, -10.0f});
    scene.world.setAllowSleep(false);
    testscene::RecordingListener listener;
    scene.world.setContactListener(&listener);
    ktBody* slab = scene.body({0.0f, -0.5f});
    testscene::addBox(slab, 2.0f, 0.5f, 0.0f);
    ktBody* box = scene.body({0.0f, 0.5f});
    testscene::addBox(box, 0.5f, 0.5f);
    box->setMassFromShapes();
    for (int k = 0; k < 10; ++k) {
        scene.world.step(dt, 10, 8);
    }
    ktContact* resting = contactBetween(slab, box);
    ASSERT_NE(resting, nullptr);
    ASSERT_EQ(resting->manifoldCount, 1);
    const auto points = static_cast<size_t>(resting->manifold.pointCount);
    ASSERT_EQ(points, 2u);

    listener = {};
    ktJoint* joint = scene.world.createJoint(rodBetween(slab, box, collideConnected));
    scene.world.step(dt, 10, 8);
    if (collideConnected) {
        EXPECT_EQ(contactBetween(slab, box), resting);
        EXPECT_EQ(resting->manifoldCount, 1);
        EXPECT_TRUE(listener.removed.empty());
        EXPECT_TRUE(listener.added.empty());
        EXPECT_EQ(listener.persisted.size(), points);
    } else {
        EXPECT_EQ(contactBetween(slab, box), nullptr);
        EXPECT_EQ(listener.removed.size(), points);
    }

    listener = {};
    scene.world.destroyJoint(joint);
    scene.world.step(dt, 10, 8);
    ktContact* after = contactBetween(slab, box);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->manifoldCount, 1);
    EXPECT_TRUE(listener.removed.empty());
    if (collideConnected) {
        EXPECT_EQ(after, resting);
        EXPECT_TRUE(listener.added.empty());
    } else {
        EXPECT_EQ(listener.added.size(), points) << "touching again";
    }
}

INSTANTIATE_TEST_SUITE_P(Joints, JointFluidCaseCollideConnected, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "collideConnected" : "apart"; });

class JointFluidCaseDestroyJoint : public ::testing::TestWithParam<int> {};

// Three joints on one pair of sleeping bodies; the one destroyed sits at the head, in the middle or at
// the tail of both bodies' lists. Afterwards neither list holds an edge of it, the others keep their
// order (newest first) and both bodies are awake.
TEST_P(JointFluidCaseDestroyJoint, LeavesNoEdgeInEitherListAndWakesBoth) {
    Scene scene;
    ktBody* a = placeBody(scene, {1.0f, 1.0f}, {0.0f, 0.0f});
    ktBody* b = placeBody(scene, {2.0f, 1.0f}, {3.0f, 0.0f});
    std::vector<ktJoint*> joints;  // oldest first
    for (int k = 0; k < 3; ++k) {
        joints.push_back(scene.world.createJoint(rodBetween(a, b, true)));
    }
    a->sleep();
    b->sleep();
    const size_t doomed = static_cast<size_t>(GetParam());

    scene.world.destroyJoint(joints[doomed]);
    std::vector<const ktJoint*> kept;
    for (size_t k = joints.size(); k-- > 0;) {
        if (k != doomed) {
            kept.push_back(joints[k]);
        }
    }
    EXPECT_EQ(jointsOf(a), kept);
    EXPECT_EQ(jointsOf(b), kept);
    for (const ktBody* body : {a, b}) {
        for (const ktJointEdge* e = body->jointList; e != nullptr; e = e->next) {
            EXPECT_EQ(e->prev == nullptr, e == body->jointList) << "back links agree";
            if (e->next != nullptr) {
                EXPECT_EQ(e->next->prev, e);
            }
        }
    }
    EXPECT_FALSE(a->isSleeping());
    EXPECT_FALSE(b->isSleeping());
    EXPECT_EQ(scene.world.jointCount, 2);
}

// 0: the oldest joint, at the tail of the lists; 2: the newest, at their head.
INSTANTIATE_TEST_SUITE_P(Positions, JointFluidCaseDestroyJoint, ::testing::Values(0, 1, 2));

struct TorqueCase {
    const char* name;
    bool lock;              // limits closer than the tolerance
    float appliedTorque;    // on the wheel, every step
    float constraintTorque;
    float motorTorque;      // the raw accumulated impulse
};

void PrintTo(const TorqueCase& c, std::ostream* os) { *os << c.name; }

class JointFluidCaseRevoluteTorque : public ::testing::TestWithParam<TorqueCase> {};

// A wheel (inertia 0.5) pinned at its centre to the ground, its motor asking for speed 5 with at most
// torque 2. Free, the motor spends its cap every step without reaching the speed, and the joint's
// torque leaves it out. Locked, the motor is silent and the lock alone holds the applied torque.
TEST_P(JointFluidCaseRevoluteTorque, ConstraintTorqueIsTheLimitsAlone) {
    const TorqueCase c = GetParam();
    Scene scene;
    scene.world.setAllowSleep(false);
    ktBody* wheel = placeBody(scene, {1.0f, 0.5f}, {2.0f, 1.0f});
    ktRevoluteJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = scene.world.groundBody;
    def.body2 = wheel;
    def.localAnchor1 = {2.0f, 1.0f};
    def.enableMotor = true;
    def.motorSpeed = 5.0f;
    def.maxMotorTorque = 2.0f;
    def.enableLimit = c.lock;
    def.lowerAngle = -0.01f;
    def.upperAngle = 0.01f;
    auto* pin = dynamic_cast<ktRevoluteJoint*>(scene.world.createJoint(def));
    ASSERT_NE(pin, nullptr);

    for (int k = 0; k < 30; ++k) {
        wheel->torque = c.appliedTorque;
        scene.world.step(dt, 10, 8);
    }
    ASSERT_LT(std::fabs(pin->getJointSpeed()), 4.0f) << "still short of the motor's speed";
    EXPECT_NEAR(pin->getConstraintTorque(1.0f / dt), c.constraintTorque, 1e-3f);
    EXPECT_NEAR(pin->getMotorTorque(), c.motorTorque, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Wheels, JointFluidCaseRevoluteTorque,
                         ::testing::Values(TorqueCase{"free wheel driven by its motor", false, 0.0f, 0.0f, 2.0f * dt},
                                           TorqueCase{"locked wheel under a torque", true, 3.0f, -3.0f, 0.0f}));

class JointFluidCasePulleySide : public ::testing::TestWithParam<int> {};

// A slack rope; the side under test hangs at exactly its maximum length, so its limit is active. Its
// weight rising towards the ground point is left alone: a side limit only ever pulls.
TEST_P(JointFluidCasePulleySide, LimitNeverPushesAWeightTowardsItsGroundPoint) {
    const bool first = GetParam() == 1;
    Scene scene;
    const ktVec2 top1(-2.0f, 10.0f);
    const ktVec2 top2(2.0f, 10.0f);
    ktPulleyJointDef def;
    def.type = ktJointType::pulley;
    def.body1 = placeBody(scene, {1.0f, 1.0f}, top1 + ktVec2(0.0f, -5.0f));
    def.body2 = placeBody(scene, {1.0f, 1.0f}, top2 + ktVec2(0.0f, -5.0f));
    def.groundAnchor1 = top1;
    def.groundAnchor2 = top2;
    def.length1 = 6.0f;  // a rope of 11 over 10 of hanging length
    def.length2 = 5.0f;
    def.ratio = 1.0f;
    def.maxLength1 = first ? 5.0f : 20.0f;
    def.maxLength2 = first ? 20.0f : 5.0f;
    ktPulleyJoint rope(def);
    ktBody* held = first ? def.body1 : def.body2;
    held->linearVelocity = {0.0f, 3.0f};

    rope.prepareConstraints(stepRecord(false));
    ASSERT_EQ(rope.state, ktLimitState::inactive);
    ASSERT_EQ(first ? rope.limitState1 : rope.limitState2, ktLimitState::atUpper);
    rope.solveVelocityPass(stepRecord(false));
    EXPECT_EQ(held->linearVelocity, ktVec2(0.0f, 3.0f));
    EXPECT_EQ(held->angularVelocity, 0.0f);
    EXPECT_EQ(first ? rope.limitImpulse1 : rope.limitImpulse2, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Sides, JointFluidCasePulleySide, ::testing::Values(1, 2));

constexpr float fluidH = 0.234375f;

struct GradientEdgeCase {
    const char* name;
    std::function<std::unique_ptr<ktSmoothingKernel>()> make;
};

void PrintTo(const GradientEdgeCase& c, std::ostream* os) { *os << c.name; }

class JointFluidCaseGradientEdge : public ::testing::TestWithParam<GradientEdgeCase> {};

// The provided gradients fall continuously to nothing at the support radius, where r² = h² exactly
// still lies inside the support.
TEST_P(JointFluidCaseGradientEdge, FallsToZeroAtTheSupportRadius) {
    auto kernel = GetParam().make();
    const float scale = length(kernel->gradient({0.5f * fluidH, 0.0f}));
    ASSERT_GT(scale, 0.0f);
    EXPECT_EQ(kernel->gradient({fluidH, 0.0f}), ktVec2(0.0f, 0.0f));
    EXPECT_EQ(kernel->gradient({0.0f, -fluidH}), ktVec2(0.0f, 0.0f));
    const float nearEdge = 0.999f * fluidH;
    EXPECT_LT(length(kernel->gradient({nearEdge, 0.0f})), 1e-4f * scale);
    EXPECT_LT(length(kernel->gradient({0.6f * nearEdge, -0.8f * nearEdge})), 1e-4f * scale);
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, JointFluidCaseGradientEdge,
    ::testing::Values(GradientEdgeCase{"poly6", [] { return std::make_unique<ktSKPoly6>(fluidH); }},
                      GradientEdgeCase{"spiky", [] { return std::make_unique<ktSKSpiky>(fluidH); }}));

// A lone particle in a world: every step its density is its self-weight, no force survives the step,
// and it falls by damped Verlet integration, x(n+1) = x(n) + 0.99 (x(n) - x(n-1)) + g dt².
TEST(JointFluidCaseFluidStep, LoneParticleFallsByDampedVerletThroughTheWorld) {
    const float g = -10.0f;
    FluidScene s({0.0f, g});
    ktFluidParticle* p = s.particle({1.0f, 5.0f}, 0.5f);
    const float selfDensity = 0.5f * s.simulation().poly6Kernel.value({0.0f, 0.0f});

    double previous = 5.0;
    double current = 5.0;
    for (int k = 0; k < 30; ++k) {
        s.step();
        const double next = current + 0.99 * (current - previous) + g * dt * dt;
        previous = current;
        current = next;
        ASSERT_EQ(p->neighbours.size(), 1u);
        ASSERT_FLOAT_EQ(p->density, selfDensity) << "step " << k;
        ASSERT_EQ(p->force, ktVec2(0.0f, 0.0f));
        ASSERT_EQ(p->position.x, 1.0f);
        ASSERT_NEAR(p->position.y, current, 5e-5) << "step " << k;
        ASSERT_NEAR(p->previousPosition.y, previous, 5e-5) << "step " << k;
    }
    EXPECT_NEAR(p->velocity.y, (current - previous) / dt, 5e-3);
}

// Two overlapping particles: their contact only marks them as neighbours. Evaluating or updating it
// moves nothing and adds no force, and the world keeps it out of both of its contact collections.
TEST(JointFluidCaseFluidContact, ParticlePairContactMovesNothing) {
    FluidScene s;
    ktFluidParticle* a = s.particle({0.0f, 0.0f});
    ktFluidParticle* b = s.particle({0.1f, 0.05f});
    ktPair* pair = s.world().broadPhase->pairManager.find(a->proxyId, b->proxyId);
    ASSERT_NE(pair, nullptr);
    auto* contact = static_cast<ktContact*>(pair->userData);
    ASSERT_NE(dynamic_cast<ktFluidContact*>(contact), nullptr);
    EXPECT_EQ(a->neighbours.at(b->id), b);
    EXPECT_EQ(b->neighbours.at(a->id), a);
    EXPECT_EQ(s.world().contactCount, 0);
    EXPECT_TRUE(s.world().fluidContacts.empty());

    a->previousPosition = {-0.02f, 0.01f};
    b->previousPosition = {0.13f, 0.05f};
    a->velocity = {1.2f, -0.6f};
    a->force = {3.0f, -1.0f};
    contact->evaluate(nullptr);
    contact->update(nullptr);
    EXPECT_EQ(a->position, ktVec2(0.0f, 0.0f));
    EXPECT_EQ(a->previousPosition, ktVec2(-0.02f, 0.01f));
    EXPECT_EQ(a->velocity, ktVec2(1.2f, -0.6f));
    EXPECT_EQ(a->force, ktVec2(3.0f, -1.0f));
    EXPECT_EQ(b->position, ktVec2(0.1f, 0.05f));
    EXPECT_EQ(b->previousPosition, ktVec2(0.13f, 0.05f));
    EXPECT_EQ(b->force, ktVec2(0.0f, 0.0f));
    EXPECT_EQ(contact->manifoldCount, 0);
}

struct RimCase {
    const char* name;
    ktVec2 centre;   // of the circle, radius 1, at its body's origin
    ktVec2 outward;  // unit direction from the centre to the particle
    bool outside;    // by the smallest float step, else exactly on the rim
};

void PrintTo(const RimCase& c, std::ostream* os) { *os << c.name; }

class JointFluidCaseCircleRim : public ::testing::TestWithParam<RimCase> {};

// The circle test has no margin: a particle moving in from the smallest float step outside the rim gets
// no response at all, while one exactly on the rim is caught, loses its inward motion and pushes the body.
TEST_P(JointFluidCaseCircleRim, ResponseStartsExactlyAtTheRim) {
    const RimCase c = GetParam();
    FluidScene s;
    ktBody* body = s.scene.body(c.centre);
    testscene::addCircle(body, 1.0f);
    body->setMassFromShapes();
    body->sleep();
    ktVec2 at = c.centre + c.outward;
    if (c.outside) {
        at.x = std::nextafter(at.x, at.x + c.outward.x);
        at.y = std::nextafter(at.y, at.y + c.outward.y);
    }
    ktFluidParticle* p = s.particle(at, 1.0f, 0.05f);
    ASSERT_EQ(s.world().fluidContacts.size(), 1u);
    ktContact* contact = s.world().fluidContacts.begin()->second;
    const ktVec2 from = at + 0.02f * c.outward;  // last step's motion was straight in
    p->previousPosition = from;
    p->force = -4.0f * c.outward;

    contact->update(nullptr);
    EXPECT_EQ(p->position, at) << "nothing to push out either way";
    if (c.outside) {
        EXPECT_EQ(p->previousPosition, from);
        EXPECT_EQ(body->force, ktVec2(0.0f, 0.0f));
        EXPECT_TRUE(body->isSleeping());
    } else {
        EXPECT_EQ(p->previousPosition, at) << "inelastic: the inward motion is gone";
        EXPECT_EQ(body->force, -2.0f * c.outward);
        EXPECT_FALSE(body->isSleeping());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fluid, JointFluidCaseCircleRim,
    ::testing::Values(RimCase{"one step right of the rim", {0.0f, 0.0f}, {1.0f, 0.0f}, true},
                      RimCase{"one step below a moved circle", {5.0f, -3.0f}, {0.0f, -1.0f}, true},
                      RimCase{"on the rim", {0.0f, 0.0f}, {1.0f, 0.0f}, false},
                      RimCase{"on the rim of a moved circle", {5.0f, -3.0f}, {0.0f, -1.0f}, false}));

}  // namespace
