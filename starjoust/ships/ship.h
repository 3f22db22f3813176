#pragma once

#include <list>
#include <memory>
#include <span>

#include "kinetra/common/ktMath.h"

class ktAttractor;
class ktBody;
class ktWorld;

namespace starjoust {

// Kinematic summary of a ship, refreshed once per frame and read by the opponent.
struct ShipState {
    ktVec2 position;
    ktVec2 velocity;
    ktVec2 forward;  // the engine force in world coordinates, not normalised
    float speed = 0.0f;
    bool turning = false;
    float radius = 0.0f;  // bounding radius about the centre of mass
};

// One convex hull piece in design units, counter-clockwise.
struct HullPolygon {
    float density = 0.0f;
    std::span<const ktVec2> vertices;
};

// Base of every match object that owns a physics body.
class Ship {
public:
    virtual ~Ship();
    Ship(const Ship&) = delete;
    Ship& operator=(const Ship&) = delete;

    virtual void thrust();
    virtual void turnLeft();
    virtual void turnRight();
    virtual void addPlanetGravity();
    virtual void limitVelocity();
    virtual void updateState();
    virtual void computeRadius();
    // Every polygon becomes a free piece of debris; the ship's own body is left to the caller.
    virtual void explode();

    ktWorld* world = nullptr;
    ktBody* body = nullptr;
    ktVec2 engineForce;
    ktVec2 turnForce;
    ktVec2 leftTurnPoint;
    ktVec2 rightTurnPoint;
    ShipState state;
    float maxLinearSpeed = 50.0f;
    float maxAngularSpeed = 2.0f;

protected:
    Ship();

    // Builds a turnable, never sleeping, never frozen body from scaled hull pieces, then its mass,
    // its planet gravity and its bounding radius.
    void buildHull(ktVec2 position, float angle, std::span<const HullPolygon> hull, float scale);

private:
    void addTurnTorque(const ktVec2& turnPoint);

    std::unique_ptr<ktAttractor> attractor;
};

// The match objects in play order; the match owns the objects themselves.
using ShipList = std::list<Ship*>;

}  // namespace starjoust
