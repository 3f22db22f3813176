#pragma once

#include <cstddef>
#include <cstdint>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"

class ktBody;
class ktShape;
class ktContact;

// One per body per contact, linked into the body's contact-edge list.
struct ktContactEdge {
    ktBody* other = nullptr;
    ktContact* contact = nullptr;
    ktContactEdge* prev = nullptr;
    ktContactEdge* next = nullptr;
};

// Two shapes whose broad-phase boxes overlap, with the manifold of the current step.
class ktContact {
public:
    enum Flags : uint32_t {
        nonSolidFlag = 0x0001,
        slowFlag = 0x0002,
        islandFlag = 0x0004,
        toiFlag = 0x0008,
        candidateFlag = 0x0010,  // linked into the world's continuous candidates
    };

    virtual ~ktContact() = default;
    ktContact(const ktContact&) = delete;
    ktContact& operator=(const ktContact&) = delete;

    // Contacts come from a block pool shared by every world, so pairs that come and go do not reach the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    bool isSolid() const { return (flags & nonSolidFlag) == 0; }
    void setToi(float t) { toi = t; }
    // Re-evaluates the manifold, wakes the bodies when touching ends and keeps the slow mark.
    virtual void update(ktContactListener* listener);
    virtual void evaluate(ktContactListener* listener) = 0;
    // The part of update after evaluate, given the manifold count evaluate started from.
    void settle(int oldCount);
    // Whether settle would wake a body or change the slow mark; only reads.
    bool settleChanges(int oldCount) const;

    // The listener's record of one manifold point, with the mixed friction and restitution of the shapes.
    ktContactPoint contactPoint(const ktManifold& m, const ktManifoldPoint& point) const;

    ktManifold manifold;
    uint32_t flags = 0;
    ktContact* prev = nullptr;
    ktContact* next = nullptr;
    ktContactEdge node1;
    ktContactEdge node2;
    uint32_t hashKey = 0;
    int manifoldCount = 0;
    ktShape* shape1 = nullptr;
    ktShape* shape2 = nullptr;
    float toi = 0.0f;
    ktContact* prevCandidate = nullptr;
    ktContact* nextCandidate = nullptr;
    int impactEvents = 0;  // times the running continuous pass has chosen this contact
    int orderSlot = -1;    // the contact manager's index of the contact in list order

protected:
    ktContact(ktShape* shape1, ktShape* shape2);
};
