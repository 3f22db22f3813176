/*
 * Checks a physics world between engine calls and reports the first broken rule it meets as text.
 * brokenStructure first walks the body, joint and contact lists into sets, and later steps look
 * pointers up in those sets. Totals of proxies and edges gathered on the way are then compared
 * with what the world says it holds. nonFiniteState walks the same lists without a repeat check
 * and trusts the manifold counts, so it needs a world that brokenStructure has accepted.
 */
#include "tests/fuzz/reader/worldInvariants.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace {

// Walks an intrusive doubly linked list, collecting its members; a cycle shows up as a repeat.
template <class T>
std::string walkList(const T* head, int count, const char* what, std::unordered_set<const T*>& members) {
    // Nothing precedes the head, so its back link has to be null.
    const T* previous = nullptr;
    // A revisited item fails one of the two tests below, so the walk ends even on a cyclic list.
    for (const T* item = head; item != nullptr; item = item->next) {
        if (item->prev != previous) {
            return std::string(what) + " list: a back link is wrong";
        }
        if (!members.insert(item).second) {
            return std::string(what) + " list: an item appears twice";
        }
        previous = item;
    }
    // The set has to come in empty, because its size stands for the list's length: a stored count
    // of 3 over a list of 2 is reported.
    if (static_cast<int>(members.size()) != count) {
        return std::string(what) + " count " + std::to_string(count) + " but the list holds " +
               std::to_string(members.size());
    }
    return {};
}

// Same for a body's edge lists, whose head is the body's and whose items belong to contacts or joints.
template <class Edge>
std::string walkEdges(const Edge* head, const char* what, std::unordered_set<const Edge*>& edges) {
    // No count is passed in, so an edge missing from a list goes unnoticed here and shows up only
    // when brokenStructure totals the edges of all bodies.
    const Edge* previous = nullptr;
    for (const Edge* edge = head; edge != nullptr; edge = edge->next) {
        if (edge->prev != previous) {
            return std::string(what) + " edge list: a back link is wrong";
        }
        if (!edges.insert(edge).second) {
            return std::string(what) + " edge list: an edge appears twice";
        }
        previous = edge;
    }
    return {};
}

// A shape without a proxy is accepted and left out of the tally. Since a proxy has a single
// userData, two shapes cannot both claim it, so the tally counts distinct proxies and can be
// compared with the broad phase's own count.
std::string checkProxy(ktBroadPhase& broadPhase, const ktShape* shape, int& proxies) {
    if (shape->proxyId == nullProxy) {
        return {};
    }
    // The id becomes an array index next, so its range has to be settled first.
    if (shape->proxyId < 0 || shape->proxyId >= maxProxies) {
        return "a shape's proxy id " + std::to_string(shape->proxyId) + " is out of range";
    }
    const ktProxy& proxy = broadPhase.proxyPool[shape->proxyId];
    if (!proxy.isValid() || proxy.userData != shape) {
        return "a shape's proxy " + std::to_string(shape->proxyId) + " does not belong to it";
    }
    ++proxies;
    return {};
}

// Needs the complete set of shapes, particles included, because membership is tested before either
// shape is dereferenced. The pair is then looked up by the shapes' proxy ids and has to point back
// at this very contact.
std::string checkContact(ktWorld& world, const ktContact* c, const std::unordered_set<const ktShape*>& shapes) {
    if (shapes.count(c->shape1) == 0 || shapes.count(c->shape2) == 0) {
        return "a contact refers to a shape that is gone";
    }
    ktPairManager& pairs = world.broadPhase->pairManager;
    const ktPair* pair = pairs.find(c->shape1->proxyId, c->shape2->proxyId);
    if (pair == nullptr || pair->userData != c) {
        return "a contact is not the user value of its shapes' pair";
    }
    const ktBody* body1 = c->shape1->body;
    const ktBody* body2 = c->shape2->body;
    // The edges are crossed: node1 names body2 as the other body, and node2 names body1.
    if (c->node1.contact != c || c->node1.other != body2 || c->node2.contact != c || c->node2.other != body1) {
        return "a contact's edges name the wrong contact or body";
    }
    // A contact has at most one manifold of at most two points; finiteContact relies on this bound
    // when it indexes the points.
    if (c->manifoldCount < 0 || c->manifoldCount > 1 || c->manifold.pointCount < 0 || c->manifold.pointCount > 2) {
        return "a contact's manifold counts are out of range";
    }
    return {};
}

// Validates one body's edges and adds them to the world-wide edge sets, which brokenStructure
// later measures against two edges per contact and per joint.
std::string checkBodyEdges(const ktBody* b, const std::unordered_set<const ktContact*>& contacts,
                           const std::unordered_set<const ktJoint*>& joints,
                           std::unordered_set<const ktContactEdge*>& contactEdges,
                           std::unordered_set<const ktJointEdge*>& jointEdges) {
    // The walk gets a set of its own, so a repeat within this body is told apart from an edge that
    // another body already holds.
    std::unordered_set<const ktContactEdge*> own;
    if (std::string broken = walkEdges(b->contactList, "contact", own); !broken.empty()) {
        return broken;
    }
    for (const ktContactEdge* e : own) {
        // The lookup compares the pointer without following it, so a stale contact is reported
        // before its fields are read.
        if (contacts.count(e->contact) == 0) {
            return "a contact edge refers to a contact not in the world's list";
        }
        // Identity matters as well as the body: the edge has to be the contact's own node for the
        // side on which this body lies.
        bool first = e == &e->contact->node1 && e->contact->shape1->body == b;
        bool second = e == &e->contact->node2 && e->contact->shape2->body == b;
        if (!first && !second) {
            return "a contact edge is linked into a body that is not the contact's";
        }
        if (!contactEdges.insert(e).second) {
            return "a contact edge is linked into two bodies";
        }
    }
    std::unordered_set<const ktJointEdge*> ownJoints;
    if (std::string broken = walkEdges(b->jointList, "joint", ownJoints); !broken.empty()) {
        return broken;
    }
    for (const ktJointEdge* e : ownJoints) {
        if (joints.count(e->joint) == 0) {
            return "a joint edge refers to a joint not in the world's list";
        }
        // Here the edge's other body is tested too; for contacts checkContact does that.
        bool first = e == e->joint->edge1 && e->joint->body1 == b && e->other == e->joint->body2;
        bool second = e == e->joint->edge2 && e->joint->body2 == b && e->other == e->joint->body1;
        if (!first && !second) {
            return "a joint edge is linked into a body that is not the joint's";
        }
        if (!jointEdges.insert(e).second) {
            return "a joint edge is linked into two bodies";
        }
    }
    return {};
}

// Every bucket chain ends, each pair in use is reached once and is what find() returns for its ids
// (so it sits in its own bucket and no twin shadows it), the chains hold pairCount pairs, the free
// list holds the rest, and nothing is left buffered between calls.
std::string brokenPairTable(ktPairManager& manager) {
    const int capacity = manager.pairCapacity();
    // The chains and the free list share these marks, so a slot that is both in use and free is
    // caught by the second walk.
    std::vector<char> reached(static_cast<size_t>(capacity), 0);
    int used = 0;
    for (int head : manager.hashTable) {
        for (int index = head; index != nullPair; index = manager.pairs[index].next) {
            // The range tests come first because reached is indexed by the same value, and the
            // loop reads the slot's next link only after this test has passed.
            if (index < 0 || index >= capacity || reached[index] != 0) {
                return "a pair chain leaves the pool or meets a pair twice";
            }
            reached[index] = 1;
            ++used;
            const ktPair& pair = manager.pairs[index];
            // Ids have to be strictly ascending, so a pair of a proxy with itself is rejected as
            // well.
            if (pair.proxyId1 >= pair.proxyId2 || manager.find(pair.proxyId1, pair.proxyId2) != &pair) {
                return "a pair is unordered, in the wrong chain or shadowed by a twin";
            }
        }
    }
    if (used != manager.pairCount) {
        return "pairCount " + std::to_string(manager.pairCount) + " but the chains hold " + std::to_string(used);
    }
    int free = 0;
    for (int index = manager.freePair; index != nullPair; index = manager.pairs[index].next) {
        if (index < 0 || index >= capacity || reached[index] != 0) {
            return "the free pair list leaves the pool or meets a pair in use";
        }
        reached[index] = 1;
        ++free;
    }
    // Catches slots lost from both lists: with a capacity of 8, 3 pairs in use and 4 free leave
    // one slot unreachable.
    if (used + free != capacity) {
        return "pairs in use and free do not add up to the pool";
    }
    if (manager.pairBufferCount != 0) {
        return "pairs are left buffered after a call";
    }
    return {};
}

bool finite(float v) { return std::isfinite(v); }
bool finite(const ktVec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Zero passes, so a static body with no mass or inverse mass counts as finite; only infinities and
// NaN fail.
bool finiteBody(const ktBody& b) {
    const ktMotionSweep& s = b.sweep;
    return finite(b.transform.position) && finite(b.transform.rotation.col1) && finite(b.transform.rotation.col2) &&
           finite(s.localCenter) && finite(s.startCenter) && finite(s.center) && finite(s.startAngle) &&
           finite(s.angle) && finite(b.linearVelocity) && finite(b.angularVelocity) && finite(b.force) &&
           finite(b.torque) && finite(b.mass) && finite(b.inverseMass) && finite(b.inertia) &&
           finite(b.inverseInertia) && finite(b.sleepTime);
}

// With no manifold the stored values are not looked at, and otherwise only the first pointCount
// points are, so leftovers in unused points cannot cause a report.
bool finiteContact(const ktContact& c) {
    if (c.manifoldCount == 0) {
        return true;
    }
    const ktManifold& m = c.manifold;
    bool sound = finite(m.normal);
    for (int i = 0; i < m.pointCount; ++i) {
        const ktManifoldPoint& p = m.points[i];
        sound = sound && finite(p.localAnchor1) && finite(p.localAnchor2) && finite(p.separation) &&
                finite(p.normalImpulse) && finite(p.tangentImpulse);
    }
    return sound;
}

}  // namespace

// The order of the steps matters: the lists are proved first, then the shapes are collected from
// bodies and particles, and only then are contacts tested against the full set of shapes.
std::string brokenStructure(ktWorld& world) {
    std::unordered_set<const ktBody*> bodies;
    std::unordered_set<const ktJoint*> joints;
    std::unordered_set<const ktContact*> contacts;
    // All three walks run before the loop body does, so the sets are filled even though only the
    // first message is returned.
    for (std::string broken : {walkList<ktBody>(world.bodyList, world.bodyCount, "body", bodies),
                               walkList<ktJoint>(world.jointList, world.jointCount, "joint", joints),
                               walkList<ktContact>(world.contactList, world.contactCount, "contact", contacts)}) {
        if (!broken.empty()) {
            return broken;
        }
    }

    ktBroadPhase& broadPhase = *world.broadPhase;
    std::unordered_set<const ktShape*> shapes;
    std::unordered_set<const ktContactEdge*> contactEdges;
    std::unordered_set<const ktJointEdge*> jointEdges;
    int proxies = 0;
    for (const ktBody* b : bodies) {
        int count = 0;
        for (const ktShape* s = b->shapeList; s != nullptr; s = s->next) {
            // The tests run left to right, so count rises only for a new shape of this body. With
            // a shapeCount of 2, a third shape makes it 3 and ends the walk.
            if (s->body != b || !shapes.insert(s).second || ++count > b->shapeCount) {
                return "a body's shape list is wrong (owner, repeat or length)";
            }
            if (std::string broken = checkProxy(broadPhase, s, proxies); !broken.empty()) {
                return broken;
            }
        }
        // The walk above stops lists that are too long; this catches those that are too short.
        if (count != b->shapeCount) {
            return "shapeCount differs from the shape list's length";
        }
        if (std::string broken = checkBodyEdges(b, contacts, joints, contactEdges, jointEdges); !broken.empty()) {
            return broken;
        }
    }
    // Particles are shapes kept by the world, not by a body, so they join the set here; one that
    // also sat in a body's list would fail the insert.
    for (const ktFluidParticle* p : world.fluidParticles()) {
        if (!shapes.insert(p).second) {
            return "a particle is registered twice";
        }
        if (std::string broken = checkProxy(broadPhase, p, proxies); !broken.empty()) {
            return broken;
        }
    }
    // A surplus in the broad phase means a proxy that no shape names any more.
    if (proxies != broadPhase.proxyCount) {
        return "the broad phase counts " + std::to_string(broadPhase.proxyCount) + " proxies, the shapes hold " +
               std::to_string(proxies);
    }
    if (std::string broken = brokenPairTable(broadPhase.pairManager); !broken.empty()) {
        return broken;
    }

    for (const ktContact* c : contacts) {
        if (std::string broken = checkContact(world, c, shapes); !broken.empty()) {
            return broken;
        }
    }
    if (!world.continuousCandidates.matches(world.contactList)) {
        return "the continuous candidates are not the solid, not slow contacts in contact-list order";
    }
    // checkBodyEdges admits only a contact's own two nodes, so the total is right only if both are
    // linked: 3 contacts need 6 edges, and 5 means one is missing.
    if (contactEdges.size() != 2 * contacts.size()) {
        return "not every contact is linked into both bodies' edge lists";
    }
    for (const ktJoint* j : joints) {
        if (bodies.count(j->body1) == 0 || bodies.count(j->body2) == 0) {
            return "a joint refers to a body that is gone";
        }
    }
    if (jointEdges.size() != 2 * joints.size()) {
        return "not every joint is linked into both bodies' edge lists";
    }
    // Fluid contacts live in a map apart from the contact list, so none of the checks above has
    // reached them. Each keeps a copy of its key, which has to agree with the one it is filed
    // under.
    for (const auto& [key, c] : world.fluidContacts) {
        if (c->hashKey != key || shapes.count(c->shape1) == 0 || shapes.count(c->shape2) == 0) {
            return "a fluid contact is filed under the wrong key or refers to a shape that is gone";
        }
    }
    return {};
}

std::string nonFiniteState(const ktWorld& world) {
    for (const ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        if (!finiteBody(*b)) {
            return "a body's state is not finite";
        }
    }
    for (const ktContact* c = world.contactList; c != nullptr; c = c->next) {
        if (!finiteContact(*c)) {
            return "a contact's manifold is not finite";
        }
    }
    for (const ktJoint* j = world.jointList; j != nullptr; j = j->next) {
        // Anchors and reactions are read through the joint's interface, so this covers any joint
        // type without knowing its fields.
        if (!finite(j->getWorldAnchor1()) || !finite(j->getWorldAnchor2()) || !finite(j->getConstraintForce(60.0f)) ||
            !finite(j->getConstraintTorque(60.0f))) {
            return "a joint's anchors or reaction are not finite";
        }
    }
    for (const ktFluidParticle* p : world.fluidParticles()) {
        if (!finite(p->position) || !finite(p->previousPosition) || !finite(p->velocity)) {
            return "a particle's state is not finite";
        }
    }
    return {};
}
