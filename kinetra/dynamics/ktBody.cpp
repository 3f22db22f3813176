/*
 * Keeps a body's pose, mass, flags and list of shapes consistent with one another and with the
 * world's broad phase. The sweep describes the motion of the centre of mass over a step, and the
 * transform is derived from it for the body origin. Creating or destroying shapes and setting mass
 * or transform are refused while the world is locked. Changes that can touch collision pairs run
 * inside guardCallbacks. Adding or removing shapes leaves the mass as it is, so setMassFromShapes
 * has to be called afterwards if the mass should follow them.
 */
#include "kinetra/dynamics/ktBody.h"

#include <cmath>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/ktWorld.h"
#include "kinetra/world/ktCallbackGuard.h"

ktBody::ktBody(const ktBodyDef& def, ktWorld* world_) : world(world_) {
    if (def.isBullet) {
        flags |= bulletFlag;
    }
    if (def.fixedRotation) {
        flags |= fixedRotationFlag;
    }
    if (def.allowSleep) {
        flags |= allowSleepFlag;
    }
    if (def.allowFreeze) {
        flags |= allowFreezeFlag;
    }
    if (def.isSleeping) {
        flags |= sleepFlag;
    }

    transform.position = def.position;
    transform.rotation = ktMat2x2::fromAngle(def.angle);

    sweep.localCenter = def.massData.center;
    sweep.startTime = 1.0f;
    sweep.startAngle = sweep.angle = def.angle;
    // Needs the transform set above. Start and end of the sweep coincide, so a new body has no
    // motion to sweep.
    sweep.startCenter = sweep.center = mul(transform, sweep.localCenter);
    // Stored as a pair with the angle it was made from; updateShapeProxies reuses the rotation
    // only while that angle still matches.
    startRotation = transform.rotation;
    startRotationAngle = def.angle;

    linearDamping = def.linearDamping;
    angularDamping = def.angularDamping;

    mass = def.massData.mass;
    // A mass of zero leaves inverseMass at 0, so impulses cannot move the body.
    if (mass > 0.0f) {
        inverseMass = 1.0f / mass;
    }
    // With fixed rotation both inertia values stay 0, so impulses cannot turn the body.
    if ((flags & fixedRotationFlag) == 0) {
        inertia = def.massData.inertia;
        if (inertia > 0.0f) {
            inverseInertia = 1.0f / inertia;
        }
    }

    isStatic = inverseMass == 0.0f && inverseInertia == 0.0f;
    userData = def.userData;
}

// The world has destroyed the proxies already; what is left is the shapes themselves.
ktBody::~ktBody() {
    ktShape* s = shapeList;
    while (s != nullptr) {
        // Read before the delete, since the link lives in the shape being freed.
        ktShape* next = s->next;
        delete s;
        s = next;
    }
}

ktShape* ktBody::createShape(const ktShapeDef& def) {
    if (world->locked) {
        return nullptr;
    }
    // New proxies make new pairs, which the contact filter is asked about.
    ktShape* shape = nullptr;
    kinetra::detail::guardCallbacks([&] {
        if (def.type == ktShapeType::edge) {
            // A definition that claims to be an edge chain but is not one fails here (std::bad_cast).
            shape = createEdgeChain(dynamic_cast<const ktEdgeDef&>(def));
            // Leaves only the lambda; the chain's first edge is still returned below through the
            // captured shape.
            return;
        }
        shape = ktShape::create(def);
        attachShape(shape);
    });
    return shape;
}

// One edge per link; a loop begins with the closing link from the last vertex to the first.
ktShape* ktBody::createEdgeChain(const ktEdgeDef& def) {
    const std::vector<ktVec2>& vertices = def.vertices;
    const size_t count = vertices.size();
    ktEdge* first = nullptr;
    ktEdge* previous = nullptr;
    float angle = 0.0f;
    // Four vertices give four edges as a loop, starting with the link from vertex 3 to vertex 0,
    // and three edges as an open chain. An open chain of fewer than two vertices makes none and
    // returns null.
    for (size_t i = def.isLoop ? 0 : 1; i < count; ++i) {
        const ktVec2& start = i == 0 ? vertices[count - 1] : vertices[i - 1];
        auto* edge = new ktEdge(start, vertices[i], def);
        attachShape(edge);
        if (previous == nullptr) {
            first = edge;
            angle = std::atan2(edge->direction.y, edge->direction.x);
        } else {
            angle = connectEdges(previous, edge, angle);
        }
        previous = edge;
    }
    if (def.isLoop && first != nullptr) {
        // The first edge had no predecessor when it was made, so the loop's last corner is joined
        // here.
        connectEdges(previous, first, angle);
    }
    return first;
}

float connectEdges(ktEdge* earlier, ktEdge* later, float angleEarlier) {
    const ktVec2 dirA = earlier->direction;
    const ktVec2 dirB = later->direction;
    const float angleLater = std::atan2(dirB.y, dirB.x);
    // Both cores lie toiSlop behind their edges; they meet tan(half the turn) * toiSlop along the later one.
    const float t = std::tan((angleLater - angleEarlier) * 0.5f);
    const ktVec2 corner = later->vertex1 + toiSlop * (t * dirB - later->normal);
    ktVec2 cornerDir = dirA + dirB;
    cornerDir.normalize();
    // The corner is convex when going straight on along the earlier edge leads to the side the
    // later normal points to. Collinear edges give 0 and count as not convex.
    const bool convex = dot(dirA, later->normal) > 0.0f;
    earlier->setNextEdge(later, corner, cornerDir, convex);
    later->setPrevEdge(earlier, corner, cornerDir, convex);
    return angleLater;
}

void ktBody::attachShape(ktShape* shape) {
    // Shapes are put at the front, so the list runs from newest to oldest and a chain's edges
    // stand in it in reverse.
    shape->next = shapeList;
    shapeList = shape;
    ++shapeCount;
    // Set before the proxy is created, so the shape already knows its body when it enters the
    // broad phase.
    shape->body = this;
    shape->createProxy(world->broadPhase.get(), transform);
    shape->updateSweepRadius(sweep.localCenter);
}

void ktBody::destroyShape(ktShape* shape) {
    if (world->locked) {
        return;
    }
    // Walking the links rather than the shapes lets the first shape be unlinked the same way as a
    // later one.
    ktShape** link = &shapeList;
    while (*link != nullptr && *link != shape) {
        link = &(*link)->next;
    }
    if (*link == nullptr) {
        return;  // not one of ours
    }
    // The contacts going with the proxy are reported to the listener.
    kinetra::detail::guardCallbacks([&] {
        // The proxy goes first, while the shape is still linked to its body, so contacts reported
        // at this point refer to a complete shape.
        shape->destroyProxy(world->broadPhase.get());
        *link = shape->next;
        shape->body = nullptr;
        shape->next = nullptr;
        --shapeCount;
        delete shape;
    });
}

void ktBody::setMass(const ktMassData& massData) {
    if (world->locked) {
        return;
    }
    // Cleared first, because the assignments below are skipped for zero mass, zero inertia or
    // fixed rotation and old values would otherwise remain.
    inverseMass = 0.0f;
    inertia = 0.0f;
    inverseInertia = 0.0f;

    mass = massData.mass;
    if (mass > 0.0f) {
        inverseMass = 1.0f / mass;
    }
    if ((flags & fixedRotationFlag) == 0) {
        inertia = massData.inertia;
        if (inertia > 0.0f) {
            inverseInertia = 1.0f / inertia;
        }
    }

    sweep.localCenter = massData.center;
    sweep.startCenter = sweep.center = mul(transform, sweep.localCenter);
    // Sweep radii are taken about the centre of mass, so moving it makes those of all shapes out
    // of date.
    for (ktShape* s = shapeList; s != nullptr; s = s->next) {
        s->updateSweepRadius(sweep.localCenter);
    }
    updateStatic();
}

void ktBody::setMassFromShapes() {
    if (world->locked) {
        return;
    }
    mass = 0.0f;
    inverseMass = 0.0f;
    inertia = 0.0f;
    inverseInertia = 0.0f;
    ktVec2 center;

    for (ktShape* s = shapeList; s != nullptr; s = s->next) {
        ktMassData md;
        s->computeMass(md);
        mass += md.mass;
        // Sums mass times centre; the division follows once the total is known. Masses 1 at x = 0
        // and 3 at x = 4 sum to 12, and 12 / 4 puts the centre at 3.
        center += md.mass * md.center;
        inertia += md.inertia;
    }

    if (mass > 0.0f) {
        inverseMass = 1.0f / mass;
        center *= inverseMass;
    }

    if (inertia > 0.0f && (flags & fixedRotationFlag) == 0) {
        // The shapes report inertia about the body origin; move it to the centre of mass.
        inertia -= mass * dot(center, center);
        inverseInertia = 1.0f / inertia;
    } else {
        inertia = 0.0f;
        inverseInertia = 0.0f;
    }

    sweep.localCenter = center;
    sweep.startCenter = sweep.center = mul(transform, center);
    for (ktShape* s = shapeList; s != nullptr; s = s->next) {
        s->updateSweepRadius(center);
    }
    updateStatic();
}

// Becoming static or dynamic changes which pairs may collide, so the shapes' pairs are re-examined.
void ktBody::updateStatic() {
    bool wasStatic = isStatic;
    // Must run after the inverse values are final. A body with no mass but some inverse inertia
    // can still turn and is not static.
    isStatic = inverseMass == 0.0f && inverseInertia == 0.0f;
    if (isStatic != wasStatic) {
        kinetra::detail::guardCallbacks([&] {
            for (ktShape* s = shapeList; s != nullptr; s = s->next) {
                s->refilterProxy(world->broadPhase.get(), transform);
            }
        });
    }
}

bool ktBody::setTransform(const ktVec2& position, float angle) {
    if (world->locked) {
        // A locked world also returns true although nothing moves; false is kept for a body that
        // is frozen or has left the world.
        return true;
    }
    if (isFrozen()) {
        return false;
    }

    transform.rotation = ktMat2x2::fromAngle(angle);
    transform.position = position;
    // Start and end are set to the same pose, so the jump is not treated as motion to sweep
    // through.
    sweep.startCenter = sweep.center = mul(transform, sweep.localCenter);
    sweep.startAngle = sweep.angle = angle;

    // Pairs that end or begin here reach the listener and the filter.
    bool inWorld = true;
    kinetra::detail::guardCallbacks([&] {
        ktBroadPhase* broadPhase = world->broadPhase.get();
        for (ktShape* s = shapeList; s != nullptr; s = s->next) {
            if (!s->synchronize(broadPhase, transform, transform)) {
                // A teleport out of the world freezes whatever the marks say.
                freeze();
                inWorld = false;
                // The remaining shapes and the commit are skipped, since freeze has already
                // removed the proxies. The body keeps its new pose.
                return;
            }
        }
        broadPhase->commit();
    });
    return inWorld;
}

void ktBody::setCenterPosition(const ktVec2& center) {
    // Neither the start of the sweep nor the proxies move here, unlike in setTransform.
    sweep.center = center;
    updateTransform();
}

void ktBody::setAngle(float angle) {
    sweep.angle = angle;
    updateTransform();
}

void ktBody::applyForce(const ktVec2& f, const ktVec2& point) {
    if (isSleeping()) {
        wake();
    }
    force += f;
    // The torque is about the centre of mass: a force of (0, 3) acting 2 to its right adds 6.
    torque += cross(point - sweep.center, f);
}

void ktBody::applyParticleForce(const ktFluidParticle* particle) {
    if (isSleeping()) {
        wake();
    }
    ktVec2 f = 0.5f * particle->force;
    force += f;
    torque += 0.05f * cross(particle->position - transform.position, f);
}

void ktBody::applyTorque(float t) {
    if (isSleeping()) {
        wake();
    }
    torque += t;
}

void ktBody::applyImpulse(const ktVec2& impulse, const ktVec2& point) {
    if (isSleeping()) {
        wake();
    }
    // Changes the velocities at once, whereas applyForce only adds to the accumulators. Zero
    // inverse mass or inertia cancels the respective part.
    linearVelocity += inverseMass * impulse;
    angularVelocity += inverseInertia * cross(point - sweep.center, impulse);
}

void ktBody::setBullet(bool flag) {
    if (flag) {
        flags |= bulletFlag;
    } else {
        flags &= ~bulletFlag;
    }
}

void ktBody::setAllowSleep(bool flag) {
    if (flag) {
        flags |= allowSleepFlag;
    } else {
        flags &= ~allowSleepFlag;
        // A sleeping body must not stay asleep once sleeping is disallowed.
        wake();
    }
}

void ktBody::setAllowFreeze(bool flag) {
    if (flag) {
        flags |= allowFreezeFlag;
    } else {
        flags &= ~allowFreezeFlag;
        unfreeze();
    }
}

void ktBody::wake() {
    flags &= ~sleepFlag;
    sleepTime = 0.0f;
}

// Only the mark: the proxies come back through a refilter or new shapes.
void ktBody::unfreeze() { flags &= ~frozenFlag; }

void ktBody::sleep() {
    flags |= sleepFlag;
    sleepTime = 0.0f;
    // Velocities and accumulated forces are dropped, so the body does not resume an old motion
    // when woken.
    linearVelocity = ktVec2();
    angularVelocity = 0.0f;
    force = ktVec2();
    torque = 0.0f;
}

void ktBody::freeze() {
    flags |= frozenFlag;
    linearVelocity = ktVec2();
    angularVelocity = 0.0f;
    ktBroadPhase* broadPhase = world->broadPhase.get();
    // The shapes stay in the list without proxies, and setTransform refuses the body until the
    // mark is cleared.
    for (ktShape* s = shapeList; s != nullptr; s = s->next) {
        s->destroyProxy(broadPhase);
    }
}

bool ktBody::updateShapeProxies() {
    ktTransform start;
    // Compares bits rather than values, so only an identical angle reuses the stored rotation, and
    // 0 and -0 count as different.
    start.rotation = std::bit_cast<uint32_t>(startRotationAngle) == std::bit_cast<uint32_t>(sweep.startAngle)
                         ? startRotation
                         : ktMat2x2::fromAngle(sweep.startAngle);
    // The sweep tracks the centre of mass, while proxies need the body origin, so the rotated
    // local centre is subtracted.
    start.position = sweep.startCenter - mul(start.rotation, sweep.localCenter);

    ktBroadPhase* broadPhase = world->broadPhase.get();
    for (ktShape* s = shapeList; s != nullptr; s = s->next) {
        if (!s->synchronize(broadPhase, start, transform)) {
            // Any of the 0x60 bits counts as allowFreeze, so bullets and fixed-rotation bodies freeze too.
            if ((flags & allowFreezeFlag) != 0) {
                freeze();
            }
            return false;
        }
    }
    return true;
}

bool ktBody::jointPreventsCollision(const ktBody* other) const {
    for (const ktJointEdge* e = jointList; e != nullptr; e = e->next) {
        if (e->other == other) {
            // The first joint found between the two bodies decides; without one, collision is not
            // prevented.
            return !e->joint->getCollideConnected();
        }
    }
    return false;
}

void ktBody::advanceTo(float t) {
    sweep.advance(t);
    // The end of the sweep is pulled back to the start that advance left, which discards the rest
    // of the step's motion.
    sweep.center = sweep.startCenter;
    sweep.angle = sweep.startAngle;
    updateTransform();
}
