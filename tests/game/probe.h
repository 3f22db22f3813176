#pragma once

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "printers.h"
#include "starjoust/ships/ship.h"

// A match object reduced to one circle centred on its body origin (so the origin is the centre of
// mass and turning keeps it in place), with the computer's ship's engine and turning constants.
class Probe : public starjoust::Ship {
public:
    Probe(ktWorld* world_, ktVec2 position, ktVec2 velocity = {}, float angle = 0.0f, float circleRadius = 1.0f) {
        world = world_;
        engineForce = ktVec2(500.0f, 0.0f);
        turnForce = ktVec2(0.0f, 9000.0f);
        leftTurnPoint = ktVec2(0.5f, 0.0f);
        rightTurnPoint = ktVec2(-0.5f, 0.0f);
        ktBodyDef def(position, angle);
        def.allowSleep = false;
        def.allowFreeze = false;
        body = world->createBody(def);
        if (circleRadius > 0.0f) {
            body->createShape(ktCircleDef(1.0f, circleRadius));
            body->setMassFromShapes();
        }
        body->linearVelocity = velocity;
        computeRadius();
        updateState();
    }
};

inline ktAABB arena() {
    ktAABB box;
    box.lower = ktVec2(-400.0f, -250.0f);
    box.upper = ktVec2(400.0f, 250.0f);
    return box;
}
