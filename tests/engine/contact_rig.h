#pragma once

// Two standalone bodies (no world) with one contact whose manifold the test writes by hand, for the
// solver and island tests.

#include <memory>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactSolver.h"
#include "kinetra/dynamics/ktBody.h"

namespace contactrig {

inline constexpr float dt = 1.0f / 60.0f;

// A contact whose manifold the test writes by hand.
struct HandContact : ktContact {
    HandContact(ktShape* a, ktShape* b) : ktContact(a, b) {}
    void evaluate(ktContactListener*) override {}
};

struct BodySetup {
    ktVec2 position;
    float mass = 0.0f;  // 0: static
    float inertia = 0.0f;
};

// Body 1 below, body 2 above, normal (0, 1) from body 1 to body 2; contact points are given in world
// coordinates and anchored on both bodies at the same place.
struct Rig {
    Rig(BodySetup setup1, BodySetup setup2, float friction = 0.0f, float restitution = 0.0f)
        : body1(makeBody(setup1)), body2(makeBody(setup2)), shape1(makeShape(body1.get(), friction, restitution)),
          shape2(makeShape(body2.get(), friction, restitution)), contact(shape1.get(), shape2.get()) {
        contact.manifold.normal = {0.0f, 1.0f};
        contact.manifoldCount = 1;
    }

    static std::unique_ptr<ktBody> makeBody(const BodySetup& setup) {
        ktBodyDef def(setup.position, 0.0f);
        def.allowFreeze = false;
        def.massData.mass = setup.mass;
        def.massData.inertia = setup.inertia;
        return std::make_unique<ktBody>(def, nullptr);
    }

    static std::unique_ptr<ktCircle> makeShape(ktBody* body, float friction, float restitution) {
        ktCircleDef def(1.0f, 0.5f);
        def.friction = friction;
        def.restitution = restitution;
        auto shape = std::make_unique<ktCircle>(def);
        shape->body = body;
        return shape;
    }

    void addPoint(ktVec2 world, float separation, float normalImpulse = 0.0f, float tangentImpulse = 0.0f) {
        ktManifoldPoint& p = contact.manifold.points[contact.manifold.pointCount++];
        p.localAnchor1 = body1->localPoint(world);
        p.localAnchor2 = body2->localPoint(world);
        p.separation = separation;
        p.normalImpulse = normalImpulse;
        p.tangentImpulse = tangentImpulse;
    }

    std::unique_ptr<ktContactSolver> solver(bool warmStarting = true, float dtRatio = 1.0f) {
        ktTimeStep step;
        step.dt = dt;
        step.invDt = 1.0f / dt;
        step.dtRatio = dtRatio;
        step.warmStarting = warmStarting;
        ktContact* contacts[] = {&contact};
        return std::make_unique<ktContactSolver>(step, contacts, 1);
    }

    // Normal speed of body 2 relative to body 1 at manifold point j.
    float normalSpeed(int j) const {
        ktVec2 p = body1->worldPoint(contact.manifold.points[j].localAnchor1);
        return dot(body2->velocityAtWorldPoint(p) - body1->velocityAtWorldPoint(p), contact.manifold.normal);
    }

    std::unique_ptr<ktBody> body1;
    std::unique_ptr<ktBody> body2;
    std::unique_ptr<ktCircle> shape1;
    std::unique_ptr<ktCircle> shape2;
    HandContact contact;
};

inline const BodySetup ground{{0.0f, 0.0f}};

}  // namespace contactrig
