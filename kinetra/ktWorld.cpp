#include "kinetra/ktWorld.h"

#include <algorithm>
#include <stdexcept>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/pairwise/ktTimeOfImpact.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactManager.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "kinetra/dynamics/forces/ktForceGenerator.h"
#include "kinetra/dynamics/forces/ktForceRegistry.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"

namespace {

void linkEdge(ktJointEdge* edge, ktJoint* joint, ktBody* owner, ktBody* other) {
    edge->joint = joint;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = owner->jointList;
    if (owner->jointList != nullptr) {
        owner->jointList->prev = edge;
    }
    owner->jointList = edge;
}

void unlinkEdge(ktJointEdge* edge, ktBody* owner) {
    if (edge->prev != nullptr) {
        edge->prev->next = edge->next;
    }
    if (edge->next != nullptr) {
        edge->next->prev = edge->prev;
    }
    if (edge == owner->jointList) {
        owner->jointList = edge->next;
    }
    edge->prev = nullptr;
    edge->next = nullptr;
}

void deleteShapes(ktBody* body, ktBroadPhase* broadPhase, ktDestructionListener* listener) {
    ktShape* shape = body->shapeList;
    while (shape != nullptr) {
        ktShape* next = shape->next;
        if (listener != nullptr) {
            listener->sayGoodbye(shape);
        }
        // Destroying the proxy makes the pair manager destroy the shape's contacts.
        shape->destroyProxy(broadPhase);
        delete shape;
        shape = next;
    }
    body->shapeList = nullptr;
    body->shapeCount = 0;
}

bool staticOrAsleep(const ktBody* body) { return body->isStatic || body->isSleeping(); }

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
    body->prev = nullptr;
    body->next = bodyList;
    if (bodyList != nullptr) {
        bodyList->prev = body;
    }
    bodyList = body;
    ++bodyCount;
    return body;
}

void ktWorld::destroyBody(ktBody* body) {
    // The step holds references to bodies, their contacts and joints.
    if (locked) {
        return;
    }
    if (body->forceGenerator != nullptr) {
        forceRegistry->remove(body->forceGenerator);
    }
    // The head is re-read each time: destroying a joint unlinks its edges from this list.
    while (body->jointList != nullptr) {
        ktJoint* joint = body->jointList->joint;
        if (destructionListener != nullptr) {
            destructionListener->sayGoodbye(joint);
        }
        destroyJoint(joint);
    }
    deleteShapes(body, broadPhase.get(), destructionListener);

    if (body->prev != nullptr) {
        body->prev->next = body->next;
    }
    if (body->next != nullptr) {
        body->next->prev = body->prev;
    }
    if (body == bodyList) {
        bodyList = body->next;
    }
    if (body == groundBody) {
        groundBody = nullptr;
    }
    --bodyCount;
    delete body;
}

ktJoint* ktWorld::createJoint(const ktJointDef& def) {
    ktJoint* joint = buildJoint(def);
    joint->prev = nullptr;
    joint->next = jointList;
    if (jointList != nullptr) {
        jointList->prev = joint;
    }
    jointList = joint;
    ++jointCount;

    linkEdge(joint->edge1, joint, joint->body1, joint->body2);
    linkEdge(joint->edge2, joint, joint->body2, joint->body1);

    if (!def.collideConnected) {
        if (locked) {
            pendingRefilters.push_back(joint);
        } else {
            refilterFewerShapes(joint->body1, joint->body2);
        }
    }
    return joint;
}

void ktWorld::destroyJoint(ktJoint* joint) {
    // Islands of the running step may hold the joint.
    if (locked) {
        return;
    }
    // A gear reads the joints it couples, so it goes with either of them. Gears couple no gears, so
    // destroying one never frees the next joint of the walk.
    for (ktJoint* other = jointList; other != nullptr;) {
        ktJoint* nextJoint = other->next;
        if (other->couples(joint)) {
            if (destructionListener != nullptr) {
                destructionListener->sayGoodbye(other);
            }
            destroyJoint(other);
        }
        other = nextJoint;
    }
    bool collideConnected = joint->collideConnected;
    if (joint->prev != nullptr) {
        joint->prev->next = joint->next;
    }
    if (joint->next != nullptr) {
        joint->next->prev = joint->prev;
    }
    if (joint == jointList) {
        jointList = joint->next;
    }

    ktBody* body1 = joint->body1;
    ktBody* body2 = joint->body2;
    body1->wake();
    body2->wake();
    unlinkEdge(joint->edge1, body1);
    unlinkEdge(joint->edge2, body2);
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

void ktWorld::step(float dt, int velocityIterations, int positionIterations) {
    // A step started from a listener would rebuild the islands the running step is solving.
    if (locked) {
        return;
    }
    locked = true;

    ktTimeStep step;
    step.dt = dt;
    step.invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = previousInvDt * dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.warmStarting = warmStarting;

    contactManager->collide();
    forceRegistry->evaluate();
    if (dt > 0.0f) {
        solve(step);
    }
    if (continuousPhysics && dt > 0.0f) {
        solveTimeOfImpact(step);
    }
    previousInvDt = step.invDt;
    refilterPending();
    locked = false;
}

void ktWorld::buildIsland(bool timeOfImpact, float toi) {
    const uint32_t skippedContacts = ktContact::islandFlag | ktContact::nonSolidFlag |
                                     (timeOfImpact ? static_cast<uint32_t>(ktContact::slowFlag) : 0u);
    // The seed is islandBodies[0]. The regular solve pops from the back, the continuous step takes
    // from the front.
    size_t head = 0;
    size_t tail = 1;
    auto reach = [&](ktBody* other) {
        if ((other->flags & ktBody::islandFlag) != 0) {
            return;
        }
        if (timeOfImpact && !other->isStatic) {
            other->advanceTo(toi);
            other->wake();
        }
        islandBodies[tail++] = other;
        other->flags |= ktBody::islandFlag;
    };

    while (head < tail) {
        ktBody* body = timeOfImpact ? islandBodies[head++] : islandBodies[--tail];
        island->addBody(body);
        body->flags &= ~static_cast<uint32_t>(ktBody::sleepFlag);
        // Static bodies join the islands of every body that touches them but link none of them.
        if (body->isStatic) {
            continue;
        }
        for (ktContactEdge* edge = body->contactList; edge != nullptr; edge = edge->next) {
            ktContact* contact = edge->contact;
            if ((contact->flags & skippedContacts) != 0 || contact->manifoldCount == 0) {
                continue;
            }
            if (!island->addContact(contact)) {
                continue;
            }
            contact->flags |= ktContact::islandFlag;
            reach(edge->other);
        }
        for (ktJointEdge* edge = body->jointList; edge != nullptr; edge = edge->next) {
            ktJoint* joint = edge->joint;
            if (joint->islandFlag || !island->addJoint(joint)) {
                continue;
            }
            joint->islandFlag = true;
            reach(edge->other);
        }
    }
}

void ktWorld::prepareIsland(int contactCapacity, int jointCapacity) {
    if (island) {
        island->setCapacities(bodyCount, contactCapacity, jointCapacity);
        island->listener = contactListener;
    } else {
        island = std::make_unique<ktIsland>(bodyCount, contactCapacity, jointCapacity, contactListener);
    }
    islandBodies.resize(static_cast<size_t>(bodyCount));
}

void ktWorld::clearMarks(uint32_t contactMarks) {
    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
    }
    for (ktContact* c = contactList; c != nullptr; c = c->next) {
        c->flags &= ~contactMarks;
    }
    for (ktJoint* j = jointList; j != nullptr; j = j->next) {
        j->islandFlag = false;
    }
}

void ktWorld::solve(const ktTimeStep& step) {
    prepareIsland(contactCount, jointCount);
    island->useSolver(solverMode, solverThreads);
    clearMarks(ktContact::islandFlag);

    const uint32_t notSeeds = ktBody::islandFlag | ktBody::sleepFlag | ktBody::frozenFlag;
    for (ktBody* seed = bodyList; seed != nullptr; seed = seed->next) {
        if ((seed->flags & notSeeds) != 0 || seed->isStatic) {
            continue;
        }
        island->clear();
        islandBodies[0] = seed;
        seed->flags |= ktBody::islandFlag;
        buildIsland(false, 0.0f);

        island->solve(step, gravity, allowSleep);
        for (int k = 0; k < island->bodyCount; ++k) {
            ktBody* b = island->bodies[static_cast<size_t>(k)];
            if (b->isStatic) {
                b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
            }
        }
    }

    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        if (b->isStatic) {
            continue;
        }
        if (!b->updateShapeProxies() && boundaryListener != nullptr) {
            boundaryListener->violation(b);
        }
    }

    if (fluidSimulation) {
        fluidSimulation->update(gravity, step);
        // The rigid bodies take the forces this update accumulated, so they are cleared only afterwards.
        for (const auto& [key, contact] : fluidContacts) {
            contact->update(nullptr);
        }
        fluidSimulation->clearForces();
    }

    broadPhase->commit();
}

void ktWorld::solveTimeOfImpact(const ktTimeStep& step) {
    prepareIsland(maxToiContactsPerIsland, maxToiJointsPerIsland);
    clearMarks(ktContact::islandFlag | ktContact::toiFlag);
    for (ktBody* b = bodyList; b != nullptr; b = b->next) {
        b->sweep.startTime = 0.0f;
    }

    const float completeToi = 1.0f - 100.0f * floatEpsilon;
    for (;;) {
        ktContact* minContact = nullptr;
        float minToi = 1.0f;
        for (ktContact* c = contactList; c != nullptr; c = c->next) {
            if ((c->flags & (ktContact::nonSolidFlag | ktContact::slowFlag)) != 0) {
                continue;
            }
            float toi = 1.0f;
            if ((c->flags & ktContact::toiFlag) != 0) {
                toi = c->toi;
            } else {
                ktBody* b1 = c->shape1->body;
                ktBody* b2 = c->shape2->body;
                if (staticOrAsleep(b1) && staticOrAsleep(b2)) {
                    continue;
                }
                float t0 = b1->sweep.startTime;
                if (b1->sweep.startTime < b2->sweep.startTime) {
                    t0 = b2->sweep.startTime;
                    b1->sweep.advance(t0);
                } else if (b2->sweep.startTime < b1->sweep.startTime) {
                    t0 = b1->sweep.startTime;
                    b2->sweep.advance(t0);
                }
                toi = timeOfImpact(c->shape1, b1->sweep, c->shape2, b2->sweep);
                if (toi > 0.0f && toi < 1.0f) {
                    // From a fraction of the rest of the step to a fraction of the whole step.
                    toi = ktMin((1.0f - toi) * t0 + toi, 1.0f);
                }
                c->setToi(toi);
                c->flags |= ktContact::toiFlag;
            }
            if (toi > floatEpsilon && toi < minToi) {
                minContact = c;
                minToi = toi;
            }
        }
        if (minContact == nullptr || minToi > completeToi) {
            break;
        }

        ktBody* b1 = minContact->shape1->body;
        ktBody* b2 = minContact->shape2->body;
        b1->advanceTo(minToi);
        b2->advanceTo(minToi);
        minContact->update(contactListener);
        minContact->flags &= ~static_cast<uint32_t>(ktContact::toiFlag);
        if (minContact->manifoldCount == 0) {
            continue;
        }

        island->clear();
        ktBody* seed = b1->isStatic ? b2 : b1;
        islandBodies[0] = seed;
        seed->flags |= ktBody::islandFlag;
        buildIsland(true, minToi);

        ktTimeStep subStep;
        subStep.dt = (1.0f - minToi) * step.dt;
        subStep.invDt = 1.0f / subStep.dt;
        subStep.dtRatio = 0.0f;
        subStep.velocityIterations = step.velocityIterations;
        subStep.positionIterations = step.positionIterations;
        subStep.warmStarting = false;
        island->solveTimeOfImpact(subStep);

        // Marks of the island's contacts are cleared first: a body frozen below destroys its contacts.
        for (int k = 0; k < island->contactCount; ++k) {
            island->contacts[static_cast<size_t>(k)]->flags &=
                ~static_cast<uint32_t>(ktContact::islandFlag | ktContact::toiFlag);
        }
        for (int k = 0; k < island->jointCount; ++k) {
            island->joints[static_cast<size_t>(k)]->islandFlag = false;
        }
        for (int k = 0; k < island->bodyCount; ++k) {
            ktBody* b = island->bodies[static_cast<size_t>(k)];
            b->flags &= ~static_cast<uint32_t>(ktBody::islandFlag);
            if (b->isSleeping() || b->isFrozen() || b->isStatic) {
                continue;
            }
            if (!b->updateShapeProxies() && boundaryListener != nullptr) {
                boundaryListener->violation(b);
            }
            // Their impacts must be recomputed from the moved body.
            for (ktContactEdge* edge = b->contactList; edge != nullptr; edge = edge->next) {
                edge->contact->flags &= ~static_cast<uint32_t>(ktContact::toiFlag);
            }
        }
        broadPhase->commit();
    }
}

std::vector<ktShape*> ktWorld::query(const ktAABB& box, int maxCount) {
    std::vector<void*> found = broadPhase->query(box, maxCount);
    std::vector<ktShape*> shapes;
    shapes.reserve(found.size());
    for (void* userData : found) {
        shapes.push_back(static_cast<ktShape*>(userData));
    }
    return shapes;
}

int ktWorld::raycast(const ktSegment& segment, std::vector<ktShape*>& shapes, bool solidShapes, void* userData) {
    raycastSegment = segment;
    raycastSolidShapes = solidShapes;
    raycastUserData = userData;

    struct Hit {
        float lambda;
        ktShape* shape;
    };
    std::vector<Hit> hits;
    ktAABB box{ktMin(segment.start, segment.end), ktMax(segment.start, segment.end)};
    for (ktShape* shape : query(box, broadPhase->proxyCapacity())) {
        // Fluid particles belong to no body and are never hit.
        if (shape == nullptr || shape->body == nullptr ||
            (contactFilter != nullptr && !contactFilter->rayCollide(userData, shape))) {
            continue;
        }
        float lambda = 0.0f;
        ktVec2 normal;
        ktSegmentCollide outcome = shape->testSegment(shape->body->transform, lambda, normal, segment, 1.0f);
        if (outcome == ktSegmentCollide::hit || (solidShapes && outcome == ktSegmentCollide::startsInside)) {
            hits.push_back({lambda, shape});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.lambda < b.lambda; });

    size_t stored = std::min(hits.size(), shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k) {
        shapes[k] = k < stored ? hits[k].shape : nullptr;
    }
    return static_cast<int>(stored);
}

ktShape* ktWorld::raycastOne(const ktSegment& segment, float& lambda, ktVec2& normal, bool solidShapes,
                             void* userData) {
    std::vector<ktShape*> nearest(1, nullptr);
    if (raycast(segment, nearest, solidShapes, userData) == 0) {
        return nullptr;
    }
    ktShape* shape = nearest[0];
    // A segment starting inside reports no surface normal.
    normal = ktVec2(0.0f, 0.0f);
    shape->testSegment(shape->body->transform, lambda, normal, segment, 1.0f);
    return shape;
}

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
