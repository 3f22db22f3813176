#pragma once

// Small builders for engine tests: a world, bodies with circles and boxes, a recording contact
// listener and a joint without constraints that links two bodies the way the world links a joint.

#include <cstdlib>
#include <string_view>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/common/ktIntrusiveList.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/ktWorld.h"

namespace testscene {

inline ktAABB box(ktVec2 lower, ktVec2 upper) {
    ktAABB b;
    b.lower = lower;
    b.upper = upper;
    return b;
}

// The solver of the scenes' worlds: exact, or fast (on two threads) when KINETRA_TEST_SOLVER is "fast";
// CTest runs the physical tests a second time that way.
inline ktSolverMode solverUnderTest() {
    const char* name = std::getenv("KINETRA_TEST_SOLVER");
    return name != nullptr && std::string_view(name) == "fast" ? ktSolverMode::fast : ktSolverMode::exact;
}

struct Scene {
    explicit Scene(ktVec2 gravity = {0.0f, 0.0f}, float halfSize = 100.0f)
        : world(box({-halfSize, -halfSize}, {halfSize, halfSize}), gravity, true) {
        world.setSolver(solverUnderTest(), 2);
    }

    // allowFreeze is cleared unless asked for, since it also fixes rotation.
    ktBody* body(ktVec2 position, float angle = 0.0f, bool allowFreeze = false) {
        ktBodyDef def(position, angle);
        def.allowFreeze = allowFreeze;
        return world.createBody(def);
    }

    // Dynamic from the start (unit mass and inertia), so its shapes meet others as soon as they exist.
    ktBody* dynamicBody(ktVec2 position, float angle = 0.0f) {
        ktBodyDef def(position, angle);
        def.allowFreeze = false;
        def.massData.mass = 1.0f;
        def.massData.inertia = 1.0f;
        return world.createBody(def);
    }

    ktWorld world;
};

inline ktShape* addCircle(ktBody* body, float radius, float density = 1.0f, ktVec2 local = {}) {
    ktCircleDef def(density, radius);
    def.localPosition = local;
    return body->createShape(def);
}

inline ktShape* addBox(ktBody* body, float halfWidth, float halfHeight, float density = 1.0f, ktVec2 center = {},
                       float angle = 0.0f) {
    ktPolyDef def(density, {});
    def.setAsBox(halfWidth, halfHeight, center, angle);
    return body->createShape(def);
}

struct RecordingListener : ktContactListener {
    void add(const ktContactPoint& p) override { added.push_back(p); }
    void persist(const ktContactPoint& p) override { persisted.push_back(p); }
    void remove(const ktContactPoint& p) override { removed.push_back(p); }
    void result(const ktContactResult&) override {}

    std::vector<ktContactPoint> added;
    std::vector<ktContactPoint> persisted;
    std::vector<ktContactPoint> removed;
};

// A joint that constrains nothing: enough to exercise the joint base and the bodies' joint lists.
struct FreeJoint : ktJoint {
    explicit FreeJoint(const ktJointDef& def) : ktJoint(def) {}
    ktVec2 getWorldAnchor1() const override { return body1->position(); }
    ktVec2 getWorldAnchor2() const override { return body2->position(); }
    ktVec2 getConstraintForce(float) const override { return {}; }
    float getConstraintTorque(float) const override { return 0.0f; }
    void prepareConstraints(ktTimeStep) override {}
    void solveVelocityPass(ktTimeStep) override {}
    bool solvePositionPass(float) override { return true; }
};

inline void linkEdge(ktJointEdge* edge, ktJoint* joint, ktBody* owner, ktBody* other) {
    edge->joint = joint;
    edge->other = other;
    kinetra::detail::pushFront(owner->jointList, edge);
}

// Links a joint as the world's createJoint does, so that the world owns it from here on.
inline FreeJoint* attachJoint(ktWorld& world, ktBody* body1, ktBody* body2, bool collideConnected) {
    ktJointDef def;
    def.body1 = body1;
    def.body2 = body2;
    def.collideConnected = collideConnected;
    auto* joint = new FreeJoint(def);
    kinetra::detail::pushFront(world.jointList, joint);
    ++world.jointCount;
    linkEdge(joint->edge1, joint, body1, body2);
    linkEdge(joint->edge2, joint, body2, body1);
    return joint;
}

// The length of an intrusive list: shapes, bodies, joints, contacts.
template <typename T>
int listLength(const T* item) {
    int n = 0;
    for (; item != nullptr; item = item->next) {
        ++n;
    }
    return n;
}

// The contact between two bodies, or null.
inline ktContact* contactBetween(const ktBody* a, const ktBody* b) {
    for (const ktContactEdge* e = a->contactList; e != nullptr; e = e->next) {
        if (e->other == b) {
            return e->contact;
        }
    }
    return nullptr;
}

}  // namespace testscene
