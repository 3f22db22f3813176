/*
 * Common ground for the scenes: owns the world and the random generator, advances both hooks and
 * world in step, and offers helpers to build bodies, shapes and joints. Derived constructors use
 * the helpers to fill the world, then step() drives it. The free functions below only read a
 * world, walking its linked lists to supply the numbers that checks and displays use.
 */
#include "testbed/scenes/scene.h"

#include <cmath>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace testbed {

Scene::Scene(uint32_t seed, const ktAABB& bounds, ktVec2 gravity)
    : world_(std::make_unique<ktWorld>(bounds, gravity, true)), generator(seed) {}

// Defined here, where ktWorld is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Scene::~Scene() = default;

void Scene::step() {
    beforeStep();
    world_->step(timeStep, velocityIterations, positionIterations);
    // Counted before afterStep(), so simulatedTime() there matches the state just reached, while
    // beforeStep() still sees the time at the start of the frame.
    ++steps;
    afterStep();
}

ktBody* Scene::addBody(ktVec2 position, float angle) {
    ktBodyDef def(position, angle);
    def.allowFreeze = false;
    return world_->createBody(def);
}

ktBody* Scene::addGround(float halfWidth, float top) {
    // The centre lies one half height below the top face: with top = 0 the box spans y = -2 to 0.
    // No mass is ever set, which keeps it static.
    ktBody* ground = world_->createBody(ktBodyDef(ktVec2(0.0f, top - 1.0f), 0.0f));
    addBox(ground, halfWidth, 1.0f, 0.0f);
    return ground;
}

ktRevoluteJoint* Scene::pin(ktBody* body1, ktBody* body2, ktVec2 anchor) {
    ktRevoluteJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = body1;
    def.body2 = body2;
    // One world point expressed in each body's own frame, so the anchors coincide at creation and
    // largestJointGap() starts from zero for this joint.
    def.localAnchor1 = body1->localPoint(anchor);
    def.localAnchor2 = body2->localPoint(anchor);
    // Makes the present pose the joint's zero angle, so limits set later are relative to it.
    def.referenceAngle = body2->angle() - body1->angle();
    return static_cast<ktRevoluteJoint*>(world_->createJoint(def));
}

// Each call advances the shared generator, so adding or reordering calls in a scene changes every
// later value for the same seed.
float Scene::random(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(generator); }

ktAABB boxOf(ktVec2 lower, ktVec2 upper) {
    ktAABB box;
    box.lower = lower;
    box.upper = upper;
    return box;
}

ktShape* addBox(ktBody* body, float halfWidth, float halfHeight, float density, ktVec2 center, float angle,
                float friction) {
    ktPolyDef def(density, {});
    def.setAsBox(halfWidth, halfHeight, center, angle);
    def.friction = friction;
    return body->createShape(def);
}

ktShape* addCircle(ktBody* body, float radius, float density, ktVec2 center, float friction) {
    ktCircleDef def(density, radius);
    def.localPosition = center;
    def.friction = friction;
    return body->createShape(def);
}

SceneFigures figuresOf(const ktWorld& world) {
    SceneFigures f;
    f.bodies = world.bodyCount;
    f.contacts = world.contactCount;
    f.pairs = world.pairCount();
    f.proxies = world.proxyCount();
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        // Counts any body that reports sleeping, static or not, so bodies minus sleeping need not
        // equal awakeBodies().
        f.sleeping += body->isSleeping() ? 1 : 0;
    }
    return f;
}

int awakeBodies(const ktWorld& world) {
    int awake = 0;
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        awake += !body->isStatic && !body->isSleeping() ? 1 : 0;
    }
    return awake;
}

// Zero when there are no joints. It is an error measure only for joints that hold their anchors
// together; for a pulley it gives the distance between the two bodies.
float largestJointGap(const ktWorld& world) {
    float gap = 0.0f;
    for (const ktJoint* joint = world.jointList; joint != nullptr; joint = joint->next) {
        gap = ktMax(gap, length(joint->getWorldAnchor2() - joint->getWorldAnchor1()));
    }
    return gap;
}

// Stops at the first NaN or infinity. Such a value spreads through later arithmetic, so one bad
// body can spoil the world.
bool isFinite(const ktWorld& world) {
    const auto finite = [](ktVec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        if (!finite(body->position()) || !std::isfinite(body->angle()) || !finite(body->linearVelocity) ||
            !std::isfinite(body->angularVelocity)) {
            return false;
        }
    }
    // Particles are read only when the world has a fluid simulation.
    if (world.fluidSimulation != nullptr) {
        for (const ktFluidParticle* p : world.fluidParticles()) {
            if (!finite(p->position)) {
                return false;
            }
        }
    }
    return true;
}

std::string describe(const SceneCheck& check) { return (check.passed ? "PASS: " : "FAIL: ") + check.detail; }

}  // namespace testbed
