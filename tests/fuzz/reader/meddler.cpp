/*
 * Misbehaves inside the world's callbacks as the antics prescribe, to test the world's lock and
 * its handling of exceptions. Contact and boundary callbacks all end in meddleWith, which acts
 * only while the world is locked: it tries forbidden changes, then adds a joint, then may throw.
 * The filter callbacks refuse by shape tag and otherwise defer to the engine's default filter.
 */
#include "tests/fuzz/reader/meddler.h"

#include <cmath>
#include <cstdint>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "tests/fuzz/reader/finding.h"

// The tag is a number stored in the pointer itself, so userData must not be dereferenced.
int shapeTag(const ktShape* shape) { return static_cast<int>(reinterpret_cast<uintptr_t>(shape->userData)); }

// With a modulus of 3, tags 4 and 5 (sum 9) are refused, while 4 and 4 (sum 8) go to the default
// rule. Testing for zero first avoids a division by zero.
bool Meddler::shouldCollide(ktShape* shape1, ktShape* shape2) {
    if (antics.filterModulus != 0 && (shapeTag(shape1) + shapeTag(shape2)) % antics.filterModulus == 0) {
        return false;
    }
    return ktContactFilter::shouldCollide(shape1, shape2);
}

bool Meddler::rayCollide(void* userData, ktShape* shape) {
    if (antics.filterModulus != 0 && shapeTag(shape) % antics.filterModulus == 0) {
        return false;
    }
    return ktContactFilter::rayCollide(userData, shape);
}

void Meddler::meddle(ktShape* shape1, ktShape* shape2) {
    meddleWith(shape1 != nullptr ? shape1->body : nullptr, shape2 != nullptr ? shape2->body : nullptr);
}

// Outside a step the world calls listeners from destroy operations; only stepping is meddled with.
void Meddler::meddleWith(ktBody* body, ktBody* other) {
    if (!world_.isLocked()) {
        return;
    }
    // Numbered from 0, so throwAtCall = 0 throws at the first call and a negative value never
    // matches.
    int call = callsWhileLocked++;
    if (antics.tryRefused && body != nullptr) {
        tryRefusedChanges(body);
    }
    if (antics.jointsToCreate > 0 && body != nullptr) {
        // Uses up one joint even if createJoint returns early because both bodies are the same.
        --antics.jointsToCreate;
        createJoint(body, other != nullptr ? other : world_.groundBody);
    }
    // Comes last, so the throwing call has already made its joint and the step is left with that
    // change in place.
    if (call == antics.throwAtCall) {
        throw ListenerThrow();
    }
}

void Meddler::tryRefusedChanges(ktBody* body) {
    if (world_.createBody(ktBodyDef(body->position(), 0.0f)) != nullptr) {
        reportFinding("createBody succeeded while the world was locked");
    }
    if (body->createShape(ktCircleDef(1.0f, 0.5f)) != nullptr) {
        reportFinding("createShape succeeded while the world was locked");
    }
    // Taken before the attempts below, whose effect shows only by comparing the body's state
    // afterwards.
    int shapes = body->shapeCount;
    if (body->shapeList != nullptr) {
        body->destroyShape(body->shapeList);
    }
    float mass = body->mass;
    ktMassData data;
    // Differs from the current mass, so that a setMass that took effect can be noticed.
    data.mass = mass + 1.0f;
    data.inertia = 1.0f;
    body->setMass(data);
    body->setMassFromShapes();
    ktVec2 position = body->position();
    body->setTransform(position + ktVec2(1.0f, 1.0f), body->angle() + 1.0f);
    // A state gone non-finite mid-step is the finite check's to report; here NaN stays NaN.
    auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (body->shapeCount != shapes || !same(body->mass, mass) || !same(body->position().x, position.x) ||
        !same(body->position().y, position.y)) {
        reportFinding("a structural change went through while the world was locked");
    }
}

void Meddler::createJoint(ktBody* body, ktBody* other) {
    if (body == other) {
        return;
    }
    ktRevoluteJointDef def;
    def.type = ktJointType::revolute;
    def.body1 = other;
    def.body2 = body;
    // Both local anchors come from one world point and the reference angle is the present
    // difference (0.5 and 0.2 give 0.3), so the joint starts out satisfied and does not jerk the
    // bodies.
    ktVec2 anchor = body->worldCenter();
    def.localAnchor1 = other->localPoint(anchor);
    def.localAnchor2 = body->localPoint(anchor);
    def.referenceAngle = body->angle() - other->angle();
    // The definition leaves limits and motor unset (NaN); a later call that enables them must find
    // finite values, or the program itself would have brought the NaN.
    def.lowerAngle = 0.0f;
    def.upperAngle = 0.0f;
    def.motorSpeed = 0.0f;
    def.maxMotorTorque = 0.0f;
    world_.createJoint(def);
}
