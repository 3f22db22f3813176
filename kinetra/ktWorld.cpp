#include "kinetra/ktWorld.h"

#include <stdexcept>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/common/ktIntrusiveList.h"
#include "kinetra/dynamics/contact/ktContactManager.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "kinetra/dynamics/forces/ktForceRegistry.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/world/ktCallbackGuard.h"
#include "kinetra/world/ktWorldDeferral.h"

using kinetra::detail::pushFront;
using kinetra::detail::unlink;

namespace {

void linkEdge(ktJointEdge* edge, ktJoint* joint, ktBody* owner, ktBody* other) {
    edge->joint = joint;
    edge->other = other;
    pushFront(owner->jointList, edge);
}

void deleteShapes(ktBody* body, ktBroadPhase* broadPhase, ktDestructionListener* listener) {
    ktShape* shape = body->shapeList;
    while (shape != nullptr) {
        ktShape* next = shape->next;
        if (listener != nullptr) {
            kinetra::detail::callUser([&] { listener->sayGoodbye(shape); });
        }
        // Destroying the proxy makes the pair manager destroy the shape's contacts.
        shape->destroyProxy(broadPhase);
        delete shape;
        shape = next;
    }
    body->shapeList = nullptr;
    body->shapeCount = 0;
}

}  // namespace

ktWorld::ktWorld(const ktAABB& worldAABB, ktVec2 gravity_, bool allowSleep_)
    : ktWorld(worldAABB, gravity_, allowSleep_, maxProxies, maxPairs) {}

ktWorld::ktWorld(const ktAABB& worldAABB, ktVec2 gravity_, bool allowSleep_, int proxyCapacity, int pairCapacity)
    : gravity(gravity_), allowSleep(allowSleep_) {
    forceRegistry = std::make_unique<ktForceRegistry>();
    contactManager = std::make_unique<ktContactManager>(this);
    broadPhase = std::make_unique<ktBroadPhase>(worldAABB, contactManager.get(), proxyCapacity, pairCapacity);
    groundBody = createBody(ktBodyDef(ktVec2(0.0f, 0.0f), 0.0f));
}

ktWorld::~ktWorld() {
    // The application may already have dropped its listeners and filter; a dying world tells no one.
    destructionListener = nullptr;
    boundaryListener = nullptr;
    contactFilter = nullptr;
    contactListener = nullptr;

    // Particles are the application's; dropping their proxies while their rigid partners still exist frees
    // every contact they have.
    for (ktFluidParticle* particle : fluidParticles()) {
        particle->destroyProxy(broadPhase.get());
    }

    // Joints go first and take their edges with them; no body may still point at an edge, because
    // destroying proxies below can make the contact manager walk joint lists.
    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        b->jointList = nullptr;
    }
    while (jointList != nullptr) {
        ktJoint* next = jointList->next;
        delete jointList;
        jointList = next;
    }
    while (bodyList != nullptr) {
        ktBody* next = bodyList->next;
        deleteShapes(bodyList, broadPhase.get(), nullptr);
        delete bodyList;
        bodyList = next;
    }
}

ktBody* ktWorld::createBody(const ktBodyDef& def) {
    if (locked) {
        return nullptr;
    }
    ktBody* body = new ktBody(def, this);
    pushFront(bodyList, body);
    ++bodyCount;
    return body;
}

void ktWorld::destroyBody(ktBody* body) {
    // The step holds references to bodies, their contacts and joints.
    if (locked) {
        return;
    }
    deferringCallbacks([&] { destroyBodyNow(body); });
}

void ktWorld::destroyBodyNow(ktBody* body) {
    if (body->forceGenerator != nullptr) {
        forceRegistry->remove(body->forceGenerator);
    }
    // The head is re-read each time: destroying a joint unlinks its edges from this list.
    while (body->jointList != nullptr) {
        ktJoint* joint = body->jointList->joint;
        if (destructionListener != nullptr) {
            kinetra::detail::callUser([&] { destructionListener->sayGoodbye(joint); });
        }
        destroyJointNow(joint);
    }
    deleteShapes(body, broadPhase.get(), destructionListener);

    unlink(bodyList, body);
    if (body == groundBody) {
        groundBody = nullptr;
    }
    --bodyCount;
    delete body;
}

ktJoint* ktWorld::createJoint(const ktJointDef& def) {
    // Checked before anything changes. An unknown type keeps its own error from buildJoint; a gear
    // takes its bodies from the joints it couples, which its constructor checks.
    const bool knownType = def.type >= ktJointType::revolute && def.type <= ktJointType::line;
    if (knownType && def.type != ktJointType::gear) {
        if (def.body1 == nullptr || def.body2 == nullptr) {
            throw std::invalid_argument("A joint needs two bodies: body1 or body2 is null");
        }
        if (def.body1 == def.body2) {
            throw std::invalid_argument("A joint needs two bodies: body1 and body2 are the same body");
        }
    }
    ktJoint* joint = buildJoint(def);
    pushFront(jointList, joint);
    ++jointCount;

    linkEdge(joint->edge1, joint, joint->body1, joint->body2);
    linkEdge(joint->edge2, joint, joint->body2, joint->body1);

    if (!def.collideConnected) {
        if (locked) {
            pendingRefilters.push_back(joint);
        } else {
            deferringCallbacks([&] { refilterFewerShapes(joint->body1, joint->body2); });
        }
    }
    return joint;
}

void ktWorld::destroyJoint(ktJoint* joint) {
    // Islands of the running step may hold the joint.
    if (locked) {
        return;
    }
    deferringCallbacks([&] { destroyJointNow(joint); });
}

void ktWorld::destroyJointNow(ktJoint* joint) {
    // A gear reads the joints it couples, so it goes with either of them. Gears couple no gears, so
    // destroying one never frees the next joint of the walk.
    for (ktJoint* other = jointList; other != nullptr;) {
        ktJoint* nextJoint = other->next;
        if (other->couples(joint)) {
            if (destructionListener != nullptr) {
                kinetra::detail::callUser([&] { destructionListener->sayGoodbye(other); });
            }
            destroyJointNow(other);
        }
        other = nextJoint;
    }
    // A step that threw left its refilters pending; they must not reach a joint that is gone.
    std::erase(pendingRefilters, joint);
    bool collideConnected = joint->collideConnected;
    unlink(jointList, joint);

    ktBody* body1 = joint->body1;
    ktBody* body2 = joint->body2;
    body1->wake();
    body2->wake();
    unlink(body1->jointList, joint->edge1);
    unlink(body2->jointList, joint->edge2);
    delete joint;
    --jointCount;

    if (!collideConnected) {
        refilterFewerShapes(body1, body2);
    }
}

void ktWorld::refilterFewerShapes(ktBody* body1, ktBody* body2) {
    ktBody* body = body1->shapeCount < body2->shapeCount ? body1 : body2;
    for (ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
        shape->refilterProxy(broadPhase.get(), body->transform);
    }
}

void ktWorld::refilterPending() {
    // A refilter may report removed contacts to a listener that creates further joints.
    for (size_t k = 0; k < pendingRefilters.size(); ++k) {
        ktJoint* joint = pendingRefilters[k];
        refilterFewerShapes(joint->body1, joint->body2);
    }
    pendingRefilters.clear();
}

bool ktWorld::addForceGenerator(ktForceGenerator* generator) {
    forceRegistry->add(generator);
    return true;
}

bool ktWorld::removeForceGenerator(ktForceGenerator* generator) { return forceRegistry->remove(generator); }

std::vector<ktForceGenerator*> ktWorld::forceGenerators() const { return forceRegistry->generators(); }


void ktWorld::addFluidParticle(ktShape* shape) {
    if (!fluidSimulation) {
        fluidSimulation = std::make_unique<ktSPHSimulation>(this);
    }
    if (shape->type != ktShapeType::fluidParticle) {
        throw std::runtime_error("Invalid shape type");
    }
    fluidSimulation->addParticle(static_cast<ktFluidParticle*>(shape));
}

const std::vector<ktFluidParticle*>& ktWorld::fluidParticles() const {
    static const std::vector<ktFluidParticle*> none;
    return fluidSimulation ? fluidSimulation->particles : none;
}

void ktWorld::validate() const { broadPhase->validate(); }

int ktWorld::proxyCount() const { return broadPhase->proxyCount; }

int ktWorld::pairCount() const { return broadPhase->pairManager.pairCount; }

void ktWorld::setGravity(ktVec2 g) {
    gravity = g;
    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        b->wake();
    }
}
