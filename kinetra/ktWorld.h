#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/solver/ktSolverMode.h"
#include "kinetra/world/ktContinuousCandidates.h"
#include "kinetra/world/ktFluidContactMap.h"
#include "kinetra/world/ktGuardedContactListener.h"

class ktBody;
class ktBodyDef;
class ktBroadPhase;
class ktContact;
class ktContactManager;
class ktFluidParticle;
class ktForceGenerator;
class ktForceRegistry;
class ktIsland;
class ktJoint;
class ktThreadPool;
class ktJointDef;
class ktShape;
class ktSPHSimulation;
class ktContactFilter;
class ktContactListener;
class ktDebugDraw;
class ktDestructionListener;
class ktBoundaryListener;

// Owner of everything simulated; one step updates contacts, applies forces, solves islands, moves
// proxies and runs continuous collision. Locked while stepping.
class ktWorld {
public:
    ktWorld(const ktAABB& worldAABB, ktVec2 gravity, bool allowSleep);
    // A world sized for more (or fewer) shapes and overlapping pairs than the default 1024 / 8192.
    ktWorld(const ktAABB& worldAABB, ktVec2 gravity, bool allowSleep, int proxyCapacity, int pairCapacity);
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
    // The shapes of bodies that contain point, at most maxCount, in the broad phase's order; no nulls.
    std::vector<ktShape*> queryPoint(ktVec2 point, int maxCount);
    // The caller sizes `shapes`: its size() is the room. The shapes the segment hits (those the contact
    // filter's rayCollide accepts) fill it nearest first, the entries after them become null, and the
    // number of hits stored is returned. Without solidShapes a segment that starts inside a shape does
    // not hit it; with it, that shape is hit at lambda 0.
    virtual int raycast(const ktSegment& segment, std::vector<ktShape*>& shapes, bool solidShapes, void* userData);
    // The nearest shape hit, with the segment parameter and surface normal of the hit (normal (0, 0) when
    // the segment starts inside it); null, leaving lambda and normal alone, when nothing is hit.
    virtual ktShape* raycastOne(const ktSegment& segment, float& lambda, ktVec2& normal, bool solidShapes,
                                void* userData);
    // Registers a particle with the fluid simulation, which is created on first use. The particle stays the
    // caller's; give it its proxy after registering it (see ktFluidParticle).
    virtual void addFluidParticle(ktShape* shape);
    virtual const std::vector<ktFluidParticle*>& fluidParticles() const;
    virtual void setWarmStarting(bool flag) { warmStarting = flag; }
    virtual void setContinuousPhysics(bool flag) { continuousPhysics = flag; }
    // Exact by default. Fast mode colours the contacts and solves them in SIMD batches on `threads`
    // threads (0: as many as the hardware has); see the README for what it changes.
    void setSolver(ktSolverMode mode, int threads = 0) {
        solverMode = mode;
        solverThreads = threads;
    }
    virtual void validate() const;
    virtual int proxyCount() const;
    virtual int pairCount() const;
    virtual void setGravity(ktVec2 g);
    bool isLocked() const { return locked; }
    // What the engine calls instead of contactListener: null when there is none, else a forwarder that
    // holds what the listener throws until the running operation has finished (see the README).
    ktContactListener* notifiedContactListener() { return contactListener != nullptr ? &guardedListener : nullptr; }
    // The way to destroy bodies, shapes and joints, or create bodies, from a listener. During a step,
    // and during the world's own operations that call listeners (destroying bodies and joints, creating
    // joints), fn is queued; the queue runs in order once the outermost of them has finished and the
    // world is unlocked. Anywhere else fn runs at once. A step that throws drops what was queued during
    // it, since those callables were written for a step that finished; an exception from a callable
    // reaches the caller and drops the callables queued after it.
    void defer(std::function<void()> fn);
    // Hands what the flags (ktDebugDraw::Flags) select to draw, in world coordinates.
    void debugDraw(ktDebugDraw& draw, uint32_t flags) const;

    std::unique_ptr<ktBroadPhase> broadPhase;
    ktContact* contactList = nullptr;
    int contactCount = 0;
    ktContinuousCandidates continuousCandidates;
    std::unique_ptr<ktSPHSimulation> fluidSimulation;
    // Contacts between a particle and a rigid shape, keyed by their hashKey; the contact manager owns them.
    ktFluidContactMap fluidContacts;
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
    ktSolverMode solverMode = ktSolverMode::exact;
    int solverThreads = 0;

private:
    void solve(const ktTimeStep& step);
    void solveTimeOfImpact(const ktTimeStep& step);
    void refilterFewerShapes(ktBody* body1, ktBody* body2);
    // Readies the reused island and body storage for one solve call.
    void prepareIsland(int contactCapacity, int jointCapacity);
    // The fast solver's threads, which the collide phase shares.
    ktThreadPool& fastThreadPool();
    // Island and impact marks are left clear by every solve call that finishes; one that threw leaves
    // them for the next call to clear everywhere.
    void beginMarking();
    void endMarking() { marksClear = true; }
    // Clears the marks of the island's contacts and joints, which no later island can reach.
    void clearIslandLinkMarks();
    // Grows the island from islandBodies[0] (the seed); a stack for the regular solve, a queue for the
    // continuous step, which also brings every body it reaches to the impact time.
    void buildIsland(bool timeOfImpact, float toi);
    void refilterPending();
    // Runs operation with callables given to defer queued, then runs the queue (or drops it when
    // operation threw) unless an enclosing operation is still running.
    template <typename Operation>
    void deferringCallbacks(Operation&& operation);
    void runDeferred();
    void destroyBodyNow(ktBody* body);
    void destroyJointNow(ktJoint* joint);

    // Kept across steps so that stepping does not allocate once the world has reached its size.
    std::unique_ptr<ktIsland> island;
    std::vector<ktBody*> islandBodies;
    bool marksClear = false;
    // Joints created while stepping refilter their bodies' shapes when the step ends: destroying
    // contacts in the middle of a step would pull them from under the solver.
    std::vector<ktJoint*> pendingRefilters;
    std::vector<std::function<void()>> deferred;
    int deferringDepth = 0;
    ktGuardedContactListener guardedListener{*this};
};
