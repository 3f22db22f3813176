#pragma once

#include <bit>
#include <cstdint>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/ktBodyDef.h"

class ktWorld;
class ktShape;
class ktShapeDef;
class ktEdge;
class ktEdgeDef;
struct ktJointEdge;
struct ktContactEdge;
class ktForceGenerator;
class ktFluidParticle;

class ktBody {
public:
    enum Flags : uint32_t {
        frozenFlag = 0x0002,
        islandFlag = 0x0004,
        sleepFlag = 0x0008,
        allowSleepFlag = 0x0010,
        bulletFlag = 0x0020,
        fixedRotationFlag = 0x0040,
        // Not a bit of its own: the union of the bullet and fixed-rotation marks.
        allowFreezeFlag = 0x0060,
    };

    ktBody(const ktBodyDef& def, ktWorld* world);
    virtual ~ktBody();
    ktBody(const ktBody&) = delete;
    ktBody& operator=(const ktBody&) = delete;

    virtual ktShape* createShape(const ktShapeDef& def);
    virtual void destroyShape(ktShape* shape);
    virtual void setMass(const ktMassData& massData);
    virtual void setMassFromShapes();
    virtual bool setTransform(const ktVec2& position, float angle);
    ktVec2 position() const { return transform.position; }
    virtual void setCenterPosition(const ktVec2& center);
    float angle() const { return sweep.angle; }
    virtual void setAngle(float angle);
    ktVec2 worldCenter() const { return sweep.center; }
    ktVec2 localCenter() const { return sweep.localCenter; }
    virtual void applyForce(const ktVec2& force, const ktVec2& point);
    // Takes half of the particle's accumulated force, with a torque about the body origin.
    virtual void applyParticleForce(const ktFluidParticle* particle);
    virtual void applyTorque(float torque);
    virtual void applyImpulse(const ktVec2& impulse, const ktVec2& point);
    ktVec2 worldPoint(const ktVec2& localPoint) const { return mul(transform, localPoint); }
    ktVec2 worldVector(const ktVec2& localVector) const { return mul(transform.rotation, localVector); }
    ktVec2 localPoint(const ktVec2& worldPoint) const { return mulT(transform, worldPoint); }
    ktVec2 localVector(const ktVec2& worldVector) const { return mulT(transform.rotation, worldVector); }
    ktVec2 velocityAtWorldPoint(const ktVec2& p) const {
        return linearVelocity + cross(angularVelocity, p - sweep.center);
    }
    ktVec2 velocityAtLocalPoint(const ktVec2& p) const { return velocityAtWorldPoint(worldPoint(p)); }
    bool isBullet() const { return (flags & bulletFlag) != 0; }
    virtual void setBullet(bool flag);
    bool isFrozen() const { return (flags & frozenFlag) != 0; }
    bool isSleeping() const { return (flags & sleepFlag) != 0; }
    virtual void setAllowSleep(bool flag);
    virtual void setAllowFreeze(bool flag);
    virtual void wake();
    virtual void unfreeze();
    virtual void sleep();
    // Moves every shape's proxy over the step; false when a shape left the world.
    virtual bool updateShapeProxies();
    void updateTransform() {
        transform.rotation = ktMat2x2::fromAngle(sweep.angle);
        transform.position = sweep.center - mul(transform.rotation, sweep.localCenter);
    }
    // updateTransform for a body whose angle was previousAngle when the rotation was last computed: the
    // same angle bits give the same rotation, so its sine and cosine are not computed again.
    void updateTransform(float previousAngle) {
        if (std::bit_cast<uint32_t>(previousAngle) != std::bit_cast<uint32_t>(sweep.angle)) {
            transform.rotation = ktMat2x2::fromAngle(sweep.angle);
        }
        transform.position = sweep.center - mul(transform.rotation, sweep.localCenter);
    }
    virtual bool jointPreventsCollision(const ktBody* other) const;
    virtual void advanceTo(float t);

    ktTransform transform;
    ktVec2 linearVelocity;
    float angularVelocity = 0.0f;
    ktVec2 force;
    float torque = 0.0f;
    bool isStatic = false;
    ktBody* prev = nullptr;
    ktBody* next = nullptr;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    void* userData = nullptr;
    ktMotionSweep sweep;
    uint32_t flags = 0;
    ktJointEdge* jointList = nullptr;
    ktContactEdge* contactList = nullptr;
    ktForceGenerator* forceGenerator = nullptr;
    ktWorld* world = nullptr;
    float sleepTime = 0.0f;
    float mass = 0.0f;
    float inverseMass = 0.0f;
    float inertia = 0.0f;
    float inverseInertia = 0.0f;
    ktShape* shapeList = nullptr;
    int shapeCount = 0;
    int islandIndex = 0;
    // Scratch of the contact solver while it orders an island's constraints.
    int solverLevel = 0;
    // The rotation at startRotationAngle, kept when a step begins so that the proxy update need not
    // compute the start rotation again while the sweep still starts at that angle.
    ktMat2x2 startRotation;
    float startRotationAngle = 0.0f;

private:
    void attachShape(ktShape* shape);
    ktShape* createEdgeChain(const ktEdgeDef& def);
    void updateStatic();
    void freeze();
};

// Joins the earlier edge of a chain to the later one at the later edge's start: both ends of their cores
// move to the point where the two cores meet, and both learn the corner's bisecting direction and
// convexity. Takes the earlier edge's direction angle and returns the later edge's.
float connectEdges(ktEdge* earlier, ktEdge* later, float angleEarlier);
