/*
 * Holds what is common to contacts of all shape kinds: pooled storage, the identity key, the
 * bookkeeping after an evaluation and the record given to listeners. update notes the old manifold
 * count, lets the derived class's evaluate work out the manifold anew, then gives the old count to
 * settle, which sees the end of touching by comparing the two counts. settleChanges tests the same
 * conditions as settle without writing, so the two have to be changed together.
 */
#include "kinetra/dynamics/contact/ktContact.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/common/ktBlockPool.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace {

// The object's identity: its address folded to 32 bits.
uint32_t identityHash(const void* object) {
    // Widened first because a shift by 32 needs a 64-bit value. Address 0x100000010 folds to 0x11.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    return static_cast<uint32_t>(bits ^ (bits >> 32));
}

// Nothing runs at its destruction, so a world that is itself a static object may still free its contacts at exit.
constinit ktBlockPool contactPool;
static_assert(std::is_trivially_destructible_v<ktBlockPool>);

// Continuous collision only treats contacts with a static body or a bullet.
bool isSlow(const ktBody* body1, const ktBody* body2) {
    return !(body1->isBullet() || body1->isStatic || body2->isStatic || body2->isBullet());
}

}  // namespace

void* ktContact::operator new(std::size_t size) { return contactPool.allocate(size); }

// The virtual destructor supplies the size of the derived class, so the block goes back under the
// size it was allocated with.
void ktContact::operator delete(void* p, std::size_t size) { contactPool.free(p, size); }

ktContact::ktContact(ktShape* s1, ktShape* s2) {
    flags = 0;
    if (s1->isSensor || s2->isSensor) {
        flags |= nonSolidFlag;
    }
    shape1 = s1;
    shape2 = s2;
    manifoldCount = 0;
    // Derived from the address, so it identifies the contact only while it lives; a later one in
    // the same block gets the same key.
    hashKey = identityHash(this);
}

void ktContact::update(ktContactListener* listener) {
    const int oldCount = manifoldCount;
    evaluate(listener);
    settle(oldCount);
}

bool ktContact::settleChanges(int oldCount) const {
    if (shape2->type == ktShapeType::fluidParticle) {
        return false;
    }
    const bool slow = (flags & slowFlag) != 0;
    return (manifoldCount == 0 && oldCount > 0) || slow != isSlow(shape1->body, shape2->body);
}

void ktContact::settle(int oldCount) {
    // A particle has no body to read. Testing shape2 is enough because the factory puts the
    // particle second.
    if (shape2->type == ktShapeType::fluidParticle) {
        return;
    }

    ktBody* body1 = shape1->body;
    ktBody* body2 = shape2->body;
    if (manifoldCount == 0 && oldCount > 0) {
        body1->wake();
        body2->wake();
    }

    const uint32_t oldFlags = flags;
    if (isSlow(body1, body2)) {
        flags |= slowFlag;
    } else {
        flags &= ~slowFlag;
    }
    // Bodies made outside a world have no candidates to keep.
    if (((oldFlags ^ flags) & slowFlag) != 0 && body1->world != nullptr) {
        body1->world->continuousCandidates.reclassify(this, body1->world->contactList);
    }
}

ktContactPoint ktContact::contactPoint(const ktManifold& m, const ktManifoldPoint& point) const {
    const ktBody* body1 = shape1->body;
    const ktBody* body2 = shape2->body;
    ktContactPoint cp;
    cp.shape1 = shape1;
    cp.shape2 = shape2;
    cp.position = body1->worldPoint(point.localAnchor1);
    cp.velocity = body2->velocityAtLocalPoint(point.localAnchor2) - body1->velocityAtLocalPoint(point.localAnchor1);
    cp.normal = m.normal;
    cp.separation = point.separation;
    // The geometric mean lets one frictionless shape make the pair frictionless; 0.25 and 1 give
    // 0.5. The solver's prepare mixes both values by the same formulas.
    cp.friction = std::sqrt(shape1->friction * shape2->friction);
    cp.restitution = ktMax(shape1->restitution, shape2->restitution);
    cp.id = point.id;
    return cp;
}
