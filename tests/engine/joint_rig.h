#pragma once

// Pieces shared by the tests of the joints that drive one solver operation at a time.

#include <gtest/gtest.h>

#include <initializer_list>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "tests/engine/test_scene.h"

namespace jointrig {

inline constexpr float dt = 1.0f / 60.0f;

// A rod that holds the two centres of mass at their current distance.
inline ktDistanceJointDef rodBetween(ktBody* a, ktBody* b, bool collideConnected) {
    ktDistanceJointDef def;
    def.type = ktJointType::distance;
    def.body1 = a;
    def.body2 = b;
    def.localAnchor1 = a->localCenter();
    def.localAnchor2 = b->localCenter();
    def.length = length(b->worldCenter() - a->worldCenter());
    def.collideConnected = collideConnected;
    return def;
}

inline ktTimeStep stepRecord(bool warmStarting = false, float dtRatio = 1.0f) {
    ktTimeStep step;
    step.dt = dt;
    step.invDt = 1.0f / dt;
    step.dtRatio = dtRatio;
    step.velocityIterations = 10;
    step.positionIterations = 8;
    step.warmStarting = warmStarting;
    return step;
}

// A pin whose equal limits hold the relative angle: a weld.
inline ktRevoluteJointDef weldDef(ktBody* body1, ktBody* body2, ktVec2 pivot) {
    ktRevoluteJointDef def;
    def.initialize(body1, body2, pivot);
    def.enableLimit = true;
    def.lowerAngle = 0.0f;
    def.upperAngle = 0.0f;
    return def;
}

struct Inertia {
    float mass = 0.0f;
    float inertia = 0.0f;  // about the centre of mass
};

// A body without shapes, so that it meets nothing, with the given mass about a centre off its origin.
inline ktBody* placeBody(testscene::Scene& scene, Inertia inertia, ktVec2 position, float angle = 0.0f,
                         ktVec2 center = {}) {
    ktBody* body = scene.body(position, angle);
    ktMassData data;
    data.mass = inertia.mass;
    data.inertia = inertia.inertia;
    data.center = center;
    body->setMass(data);
    return body;
}

// Linear momentum (x, y) and angular momentum about the origin (z) of the bodies.
inline ktVec3 momentum(std::initializer_list<const ktBody*> bodies) {
    ktVec3 total;
    for (const ktBody* b : bodies) {
        ktVec2 p = b->mass * b->linearVelocity;
        total = total + ktVec3(p.x, p.y, b->inertia * b->angularVelocity + cross(b->worldCenter(), p));
    }
    return total;
}

inline void expectNear(const ktVec3& a, const ktVec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace jointrig
