#pragma once

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktShape;
class ktBody;
class ktJoint;

// One contact point as reported to add, persist and remove.
struct ktContactPoint {
    ktShape* shape1 = nullptr;
    ktShape* shape2 = nullptr;
    ktVec2 position;
    ktVec2 velocity;  // body 2's velocity at the point minus body 1's
    ktVec2 normal;    // from shape 1 towards shape 2
    float separation = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    ktContactID id;
};

// One solved point as reported after an island solve.
struct ktContactResult {
    ktShape* shape1 = nullptr;
    ktShape* shape2 = nullptr;
    ktVec2 position;
    ktVec2 normal;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    ktContactID id;
};

class ktContactListener {
public:
    virtual ~ktContactListener() = default;
    virtual void add(const ktContactPoint& point) = 0;
    virtual void persist(const ktContactPoint& point) = 0;
    virtual void remove(const ktContactPoint& point) = 0;
    virtual void result(const ktContactResult& point) = 0;
};

// A contact listener whose callbacks do nothing, for listeners that want only some of them.
class ktContactListenerBase : public ktContactListener {
public:
    void add(const ktContactPoint&) override {}
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint&) override {}
    void result(const ktContactResult&) override {}
};

// Told about joints and shapes destroyed implicitly with their body.
class ktDestructionListener {
public:
    virtual ~ktDestructionListener() = default;
    virtual void sayGoodbye(ktJoint* joint) = 0;
    virtual void sayGoodbye(ktShape* shape) = 0;
};

class ktBoundaryListener {
public:
    virtual ~ktBoundaryListener() = default;
    virtual void violation(ktBody* body) = 0;
};

class ktContactFilter {
public:
    virtual ~ktContactFilter() = default;
    virtual bool shouldCollide(ktShape* shape1, ktShape* shape2);
    virtual bool rayCollide(void* userData, ktShape* shape);
};
