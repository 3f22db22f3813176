#pragma once

#include <stdexcept>

#include "kinetra/dynamics/ktWorldCallbacks.h"

class ktWorld;

// What a listener does when the world calls it during a step; the program sets it.
struct Antics {
    // Attempt the structural changes the lock must refuse, and check that it does.
    bool tryRefused = false;
    // Join the bodies it is told about with a joint, which the world allows while stepping.
    int jointsToCreate = 0;
    // Throw at this call (counted over all calls while stepping); negative: never.
    int throwAtCall = -1;
    // Non-zero: pairs and rays whose shape tags add up to a multiple of it are filtered out.
    int filterModulus = 0;
};

// Thrown by a listener in the middle of a step; the step must let it reach its caller.
struct ListenerThrow : std::runtime_error {
    ListenerThrow() : std::runtime_error("a listener threw during the step") {}
};

// Every listener and the contact filter in one object, steered by the program through `antics`.
class Meddler : public ktContactListener,
                public ktBoundaryListener,
                public ktDestructionListener,
                public ktContactFilter {
public:
    explicit Meddler(ktWorld& world) : world_(world) {}

    void add(const ktContactPoint& point) override { meddle(point.shape1, point.shape2); }
    void persist(const ktContactPoint& point) override { meddle(point.shape1, point.shape2); }
    void remove(const ktContactPoint& point) override { meddle(point.shape1, point.shape2); }
    void result(const ktContactResult& point) override { meddle(point.shape1, point.shape2); }
    void violation(ktBody* body) override { meddleWith(body, nullptr); }
    void sayGoodbye(ktJoint*) override { ++goodbyes; }
    void sayGoodbye(ktShape*) override { ++goodbyes; }
    bool shouldCollide(ktShape* shape1, ktShape* shape2) override;
    bool rayCollide(void* userData, ktShape* shape) override;

    Antics antics;
    int callsWhileLocked = 0;
    int goodbyes = 0;

private:
    void meddle(ktShape* shape1, ktShape* shape2);
    void meddleWith(ktBody* body, ktBody* other);
    void tryRefusedChanges(ktBody* body);
    void createJoint(ktBody* body, ktBody* other);

    ktWorld& world_;
};

// The tag a program gives every shape it makes, kept in the shape's user data.
int shapeTag(const ktShape* shape);
