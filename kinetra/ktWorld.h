#pragma once

#include <memory>
#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktBody;
class ktBodyDef;
class ktBroadPhase;
class ktContact;
class ktContactManager;
class ktForceGenerator;
class ktForceRegistry;
class ktJoint;
class ktJointDef;
class ktShape;
class ktContactFilter;
class ktContactListener;
class ktDestructionListener;
class ktBoundaryListener;

// Owner of everything simulated; one step updates contacts, applies forces, solves islands, moves
// proxies and runs continuous collision. Locked while stepping.
class ktWorld {
public:
    ktWorld(const ktAABB& worldAABB, ktVec2 gravity, bool allowSleep);
    virtual ~ktWorld();
    ktWorld(const ktWorld&) = delete;
    ktWorld& operator=(const ktWorld&) = delete;

    virtual void setAllowSleep(bool flag) { allowSleep = flag; }
    virtual void setDestructionListener(ktDestructionListener* listener) { destructionListener = listener; }
    virtual void setBoundaryListener(ktBoundaryListener* listener) { boundaryListener = listener; }
    virtual void setContactFilter(ktContactFilter* filter) { contactFilter = filter; }
    virtual void setContactListener(ktContactListener* listener) { contactListener = listener; }
    virtual ktBody* createBody(const ktBodyDef& def);
    virtual void destroyBody(ktBody* body);
    virtual ktJoint* createJoint(const ktJointDef& def);
    virtual void destroyJoint(ktJoint* joint);
    virtual bool addForceGenerator(ktForceGenerator* generator);
    virtual bool removeForceGenerator(ktForceGenerator* generator);
    virtual std::vector<ktForceGenerator*> forceGenerators() const;
    virtual void step(float dt, int velocityIterations, int positionIterations);
    virtual std::vector<ktShape*> query(const ktAABB& box, int maxCount);
    virtual int raycast(const ktSegment& segment, std::vector<ktShape*>& shapes, bool solidShapes, void* userData);
    virtual ktShape* raycastOne(const ktSegment& segment, float& lambda, ktVec2& normal, bool solidShapes,
                                void* userData);
    virtual void setWarmStarting(bool flag) { warmStarting = flag; }
    virtual void setContinuousPhysics(bool flag) { continuousPhysics = flag; }
    virtual void validate() const;
    virtual int proxyCount() const;
    virtual int pairCount() const;
    virtual void setGravity(ktVec2 g);
    bool isLocked() const { return locked; }

    std::unique_ptr<ktBroadPhase> broadPhase;
    ktContact* contactList = nullptr;
    int contactCount = 0;
    bool locked = false;
    std::unique_ptr<ktContactManager> contactManager;
    ktBody* bodyList = nullptr;
    ktJoint* jointList = nullptr;
    void* raycastUserData = nullptr;
    ktSegment raycastSegment;
    bool raycastSolidShapes = false;
    int bodyCount = 0;
    int jointCount = 0;
    ktVec2 gravity;
    bool allowSleep = false;
    ktBody* groundBody = nullptr;
    std::unique_ptr<ktForceRegistry> forceRegistry;
    ktDestructionListener* destructionListener = nullptr;
    ktBoundaryListener* boundaryListener = nullptr;
    ktContactFilter* contactFilter = nullptr;
    ktContactListener* contactListener = nullptr;
    float previousInvDt = 0.0f;
    bool warmStarting = true;
    bool continuousPhysics = true;

private:
    void solve(const ktTimeStep& step);
    void solveTimeOfImpact(const ktTimeStep& step);
    void refilterFewerShapes(ktBody* body1, ktBody* body2);
};
