#pragma once

#include <memory>
#include <vector>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/contact/ktContactSolver.h"
#include "kinetra/dynamics/solver/ktSolverMode.h"

class ktBody;
class ktContact;
class ktJoint;
class ktContactListener;
class ktFastSolver;

// Bodies linked by touching contacts and joints, solved together.
class ktIsland {
public:
    ktIsland(int bodyCapacity, int contactCapacity, int jointCapacity, ktContactListener* listener);
    virtual ~ktIsland();
    ktIsland(const ktIsland&) = delete;
    ktIsland& operator=(const ktIsland&) = delete;

    // Sets the capacities for another solve call and empties the island. Storage only grows, so a
    // reused island allocates only when the world has grown.
    void setCapacities(int bodyCapacity, int contactCapacity, int jointCapacity);

    virtual void clear();
    virtual void solve(const ktTimeStep& step, ktVec2 gravity, bool allowSleep);
    virtual void solveTimeOfImpact(ktTimeStep subStep);
    // Each add reports whether the island had room; a full island takes nothing more.
    virtual bool addBody(ktBody* body);
    virtual bool addContact(ktContact* contact);
    virtual bool addJoint(ktJoint* joint);
    virtual void report(const std::vector<ktContactConstraint>& constraints);
    // The solver of the following solve calls (continuous steps always solve sequentially);
    // threads as for ktFastSolver::setThreadCount.
    void useSolver(ktSolverMode mode, int threads);

    std::unique_ptr<ktContactSolver> contactSolver;
    ktContactListener* listener = nullptr;
    std::vector<ktBody*> bodies;
    int bodyCount = 0;
    std::vector<ktContact*> contacts;
    int contactCount = 0;
    std::vector<ktJoint*> joints;
    int jointCount = 0;
    int bodyCapacity = 0;
    int contactCapacity = 0;
    int jointCapacity = 0;
    ktSolverMode solverMode = ktSolverMode::exact;
    std::unique_ptr<ktFastSolver> fastSolver;

private:
    friend class ktFastSolver;
    void solveSequentially(const ktTimeStep& step);
    void buildContactSolver(const ktTimeStep& step);
    void integratePositions(float dt);
    void updateSleep(float dt);
};
