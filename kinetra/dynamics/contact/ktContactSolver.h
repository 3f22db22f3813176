#pragma once

#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktBody;
class ktContact;

// One manifold point prepared for the sequential-impulse passes.
struct ktContactConstraintPoint {
    ktVec2 localAnchor1;
    ktVec2 localAnchor2;
    ktVec2 r1;  // anchor relative to body 1's centre of mass, world orientation, at construction
    ktVec2 r2;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    float normalMass = 0.0f;
    float tangentMass = 0.0f;
    float equalizedMass = 0.0f;  // mass-independent effective mass of the position pass
    float separation = 0.0f;
    float velocityBias = 0.0f;
};

// One touching manifold; all data of a constraint sit in one contiguous record.
struct ktContactConstraint {
    ktContactConstraintPoint points[2];
    ktVec2 normal;
    ktMat2x2 blockMass;    // inverse of blockMatrix, valid when pointCount is 2
    ktMat2x2 blockMatrix;  // normal effective-mass matrix of a two-point manifold
    ktManifold* manifold = nullptr;
    ktBody* body1 = nullptr;
    ktBody* body2 = nullptr;
    float friction = 0.0f;
    float restitution = 0.0f;
    // Reduced from 2 to 1 when the two points are redundant; the manifold keeps both.
    int pointCount = 0;
};

// Resolves the touching contacts of one island by sequential impulses.
class ktContactSolver {
public:
    ktContactSolver(const ktTimeStep& step, ktContact* const* contacts, int contactCount);
    virtual ~ktContactSolver() = default;
    ktContactSolver(const ktContactSolver&) = delete;
    ktContactSolver& operator=(const ktContactSolver&) = delete;

    // Rebuilds the solver for another island in the storage of the previous one.
    void reset(const ktTimeStep& step, ktContact* const* contacts, int contactCount);

    virtual void warmStart(const ktTimeStep& step);
    virtual void solveVelocityPass();
    virtual void storeImpulses();
    // True when no point penetrates deeper than 1.5 slops.
    virtual bool solvePositionPass(float baumgarte);

    ktTimeStep step;
    std::vector<ktContactConstraint> constraints;  // in contact order
    int constraintCount = 0;

private:
    void prepare(ktContactConstraint& constraint, ktContact& contact);
    void orderByLevel();

    // The passes run the constraints grouped by dependency level: a constraint's level is one more than
    // the highest level among the earlier constraints sharing one of its moving bodies. Every body still
    // meets its constraints in contact order, so the results are those of contact order, but the
    // constraints of one level share no moving body and do not wait on each other's results.
    std::vector<int> solveOrder;
    std::vector<int> constraintLevels;
    std::vector<int> levelStarts;
};
