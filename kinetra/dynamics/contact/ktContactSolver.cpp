/*
 * Resolves touching contacts by applying impulses one constraint at a time. reset turns manifolds
 * into constraints, warmStart applies the impulses kept from before, solveVelocityPass refines
 * them, storeImpulses writes them back to the manifolds, and solvePositionPass pushes overlapping
 * bodies apart. Impulses accumulate in the constraint points, and limits apply to the accumulated
 * total, not to the change made by one pass. Bodies are updated in place, so a constraint works on
 * what earlier ones left behind. orderByLevel sets the sequence for the velocity and position
 * passes; the other two loops use contact order.
 */
#include "kinetra/dynamics/contact/ktContactSolver.h"

#include <algorithm>
#include <cmath>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktEffectiveMass.h"

namespace {

using kinetra::detail::effectiveMass;

// The normal turned clockwise by a right angle: (0, 1) gives (1, 0). Stored tangent impulses are
// measured along this direction, so warmStart and solveFriction must agree on it.
ktVec2 tangentOf(const ktVec2& n) { return {n.y, -n.x}; }

// A body whose velocity and position the passes never change: every update to it is multiplied by zero.
bool isImmovable(const ktBody* body) { return body->inverseMass == 0.0f && body->inverseInertia == 0.0f; }

template <typename T>
void growTo(std::vector<T>& storage, size_t size) {
    // Capacity grows geometrically, so a reused solver allocates only when a step needs more than any
    // before, and then rarely.
    if (size > storage.capacity()) {
        storage.reserve(std::max(size, 2 * storage.capacity()));
    }
    // Elements that were already there keep the previous island's values, so callers overwrite
    // them before reading.
    storage.resize(size);
}

// Velocity of body 2 relative to body 1 at a point with arms r1, r2.
ktVec2 relativeVelocity(const ktVec2& vel1, float w1, const ktVec2& r1, const ktVec2& vel2, float w2,
                        const ktVec2& r2) {
    return vel2 + cross(w2, r2) - vel1 - cross(w1, r1);
}

// The two bodies' velocities, copied once per constraint and written back once.
struct VelocityPair {
    explicit VelocityPair(const ktContactConstraint& c)
        : body1(c.body1), body2(c.body2), vel1(body1->linearVelocity), w1(body1->angularVelocity),
          vel2(body2->linearVelocity), w2(body2->angularVelocity), m1(body1->inverseMass),
          i1(body1->inverseInertia), m2(body2->inverseMass), i2(body2->inverseInertia) {}

    // The two bodies must differ, or the second pair of writes would undo the first. pairAdded
    // makes no contact within one body.
    void store() const {
        body1->linearVelocity = vel1;
        body1->angularVelocity = w1;
        body2->linearVelocity = vel2;
        body2->angularVelocity = w2;
    }

    ktVec2 dv(const ktContactConstraintPoint& p) const { return relativeVelocity(vel1, w1, p.r1, vel2, w2, p.r2); }

    // A positive impulse along the normal pushes body 2 forward and body 1 back by equal amounts
    // of momentum.
    void apply(const ktContactConstraintPoint& p, const ktVec2& impulse) {
        vel1 -= m1 * impulse;
        w1 -= i1 * cross(p.r1, impulse);
        vel2 += m2 * impulse;
        w2 += i2 * cross(p.r2, impulse);
    }

    // Members are initialised in declaration order, so the two body pointers must stay ahead of
    // the fields read through them.
    ktBody* body1;
    ktBody* body2;
    ktVec2 vel1;
    float w1;
    ktVec2 vel2;
    float w2;
    float m1, i1, m2, i2;
};

void solveNormalSingle(ktContactConstraint& c, VelocityPair& v) {
    ktContactConstraintPoint& p = c.points[0];
    float vn = dot(v.dv(p), c.normal);
    float lambda = -p.normalMass * (vn - p.velocityBias);
    // The total may not pull, yet a single change may be negative and take back an earlier push.
    // With a total of 3 and lambda -5, the new total is 0 and -3 is applied.
    float newImpulse = ktMax(p.normalImpulse + lambda, 0.0f);
    lambda = newImpulse - p.normalImpulse;
    v.apply(p, lambda * c.normal);
    p.normalImpulse = newImpulse;
}

// Solves both normal impulses together by trying the complementarity cases in turn.
void solveNormalBlock(ktContactConstraint& c, VelocityPair& v) {
    ktContactConstraintPoint& pa = c.points[0];
    ktContactConstraintPoint& pb = c.points[1];
    const ktVec2& n = c.normal;
    ktVec2 a(pa.normalImpulse, pb.normalImpulse);
    float vn1 = dot(v.dv(pa), n);
    float vn2 = dot(v.dv(pb), n);
    // b is the velocity error that would remain with both accumulated impulses taken away, so
    // blockMatrix * x + b is the error under new totals x. A solution needs x and that error both
    // non-negative, with one of them zero at each point.
    ktVec2 b = ktVec2(vn1 - pa.velocityBias, vn2 - pb.velocityBias) - mul(c.blockMatrix, a);
    float k12 = c.blockMatrix.col1.y;

    // First case: both points push and both errors become zero. For a matrix with 2 on the
    // diagonal and 1 beside it, b = (-4, 1) gives x = (3, -2), which is refused because the second
    // point would pull.
    ktVec2 x = -mul(c.blockMass, b);
    bool accepted = x.x >= 0.0f && x.y >= 0.0f;
    if (!accepted) {
        // Second case: only the first point pushes. The same numbers give x = (2, 0), and the
        // second point's error is 1 * 2 + 1 = 3, so this is accepted. The third case mirrors it.
        x = ktVec2(-pa.normalMass * b.x, 0.0f);
        accepted = x.x >= 0.0f && k12 * x.x + b.y >= 0.0f;
    }
    if (!accepted) {
        x = ktVec2(0.0f, -pb.normalMass * b.y);
        accepted = x.y >= 0.0f && k12 * x.y + b.x >= 0.0f;
    }
    if (!accepted) {
        // Last case: neither point needs an impulse, which holds when both errors are already
        // non-negative.
        x = ktVec2(0.0f, 0.0f);
        accepted = b.x >= 0.0f && b.y >= 0.0f;
    }
    if (!accepted) {
        // If no case holds, velocities and totals stay as the previous pass left them.
        return;
    }

    // x is the new total, so only its difference from the old total goes into the velocities.
    ktVec2 d = x - a;
    ktVec2 p1 = d.x * n;
    ktVec2 p2 = d.y * n;
    v.vel1 -= v.m1 * (p1 + p2);
    v.w1 -= v.i1 * (cross(pa.r1, p1) + cross(pb.r1, p2));
    v.vel2 += v.m2 * (p1 + p2);
    v.w2 += v.i2 * (cross(pa.r2, p1) + cross(pb.r2, p2));
    pa.normalImpulse = x.x;
    pb.normalImpulse = x.y;
}

void solveFriction(ktContactConstraint& c, VelocityPair& v) {
    ktVec2 t = tangentOf(c.normal);
    for (int j = 0; j < c.pointCount; ++j) {
        ktContactConstraintPoint& p = c.points[j];
        // The limit follows the current normal impulse, which is why the normal solve runs first.
        // With friction 0.5 and normal impulse 4 the range is -2 to 2; a total of 1.5 with lambda
        // 1 stops at 2, and 0.5 is applied.
        float maxFriction = c.friction * p.normalImpulse;
        float vt = dot(v.dv(p), t);
        float lambda = -p.tangentMass * vt;
        float newImpulse = ktClamp(p.tangentImpulse + lambda, -maxFriction, maxFriction);
        lambda = newImpulse - p.tangentImpulse;
        v.apply(p, lambda * t);
        p.tangentImpulse = newImpulse;
    }
}

}  // namespace

ktContactSolver::ktContactSolver(const ktTimeStep& step_, ktContact* const* contacts, int contactCount) {
    reset(step_, contacts, contactCount);
}

void ktContactSolver::reset(const ktTimeStep& step_, ktContact* const* contacts, int contactCount) {
    step = step_;
    constraintCount = 0;
    for (int k = 0; k < contactCount; ++k) {
        // The sum equals the number of records filled below because a contact holds one manifold;
        // manifoldCount has to be 0 or 1.
        constraintCount += contacts[k]->manifoldCount;
    }
    growTo(constraints, static_cast<size_t>(constraintCount));

    int next = 0;
    for (int k = 0; k < contactCount; ++k) {
        if (contacts[k]->manifoldCount > 0) {
            prepare(constraints[static_cast<size_t>(next++)], *contacts[k]);
        }
    }
    orderByLevel();
}

void ktContactSolver::orderByLevel() {
    const auto count = static_cast<size_t>(constraintCount);
    // Levels left from an earlier call are cleared in a loop of their own, since a body can occur
    // in several constraints and clearing it midway would lose its level.
    for (size_t k = 0; k < count; ++k) {
        constraints[k].body1->solverLevel = 0;
        constraints[k].body2->solverLevel = 0;
    }
    growTo(constraintLevels, count);
    int levelCount = 0;
    for (size_t k = 0; k < count; ++k) {
        ktBody* b1 = constraints[k].body1;
        ktBody* b2 = constraints[k].body2;
        const bool moves1 = !isImmovable(b1);
        const bool moves2 = !isImmovable(b2);
        // An immovable body adds no dependency, so boxes resting on the same ground can share a
        // level. Constraints A-B, B-C and D-E between moving bodies get levels 0, 1 and 0.
        const int level = std::max(moves1 ? b1->solverLevel : 0, moves2 ? b2->solverLevel : 0);
        if (moves1) {
            b1->solverLevel = level + 1;
        }
        if (moves2) {
            b2->solverLevel = level + 1;
        }
        constraintLevels[k] = level;
        levelCount = std::max(levelCount, level + 1);
    }

    // A stable counting sort by level.
    growTo(levelStarts, static_cast<size_t>(levelCount) + 1);
    std::fill(levelStarts.begin(), levelStarts.end(), 0);
    for (size_t k = 0; k < count; ++k) {
        // Counting one place higher makes the running sums below give each level's first slot.
        // Levels 0, 1, 0 count as {0, 2, 1} and sum to {0, 2, 3}.
        ++levelStarts[static_cast<size_t>(constraintLevels[k]) + 1];
    }
    for (size_t level = 1; level < levelStarts.size(); ++level) {
        levelStarts[level] += levelStarts[level - 1];
    }
    growTo(solveOrder, count);
    for (size_t k = 0; k < count; ++k) {
        // The increment moves a level's start on to its next free slot, so levelStarts no longer
        // holds the starts afterwards. Going through k in rising order keeps contact order within
        // a level; the example gives the order 0, 2, 1.
        solveOrder[static_cast<size_t>(levelStarts[static_cast<size_t>(constraintLevels[k])]++)] = static_cast<int>(k);
    }
}

void ktContactSolver::prepare(ktContactConstraint& c, ktContact& contact) {
    ktShape* shape1 = contact.shape1;
    ktShape* shape2 = contact.shape2;
    ktBody* b1 = shape1->body;
    ktBody* b2 = shape2->body;
    ktManifold& manifold = contact.manifold;

    // Every field is set below; the ones a short manifold leaves unused are reset here, field by field,
    // which is cheaper than clearing the whole record first.
    for (int j = manifold.pointCount; j < 2; ++j) {
        c.points[j] = ktContactConstraintPoint();
    }
    c.blockMass = ktMat2x2();
    c.blockMatrix = ktMat2x2();
    c.friction = std::sqrt(shape1->friction * shape2->friction);
    c.restitution = ktMax(shape1->restitution, shape2->restitution);
    ktVec2 vel1 = b1->linearVelocity;
    float w1 = b1->angularVelocity;
    ktVec2 vel2 = b2->linearVelocity;
    float w2 = b2->angularVelocity;

    c.body1 = b1;
    c.body2 = b2;
    c.manifold = &manifold;
    c.normal = manifold.normal;
    c.pointCount = manifold.pointCount;

    float m1 = b1->inverseMass, i1 = b1->inverseInertia, mass1 = b1->mass;
    float m2 = b2->inverseMass, i2 = b2->inverseInertia, mass2 = b2->mass;
    const ktVec2 n = c.normal;
    const ktVec2 t = tangentOf(n);

    for (int j = 0; j < c.pointCount; ++j) {
        const ktManifoldPoint& mp = manifold.points[j];
        ktContactConstraintPoint& p = c.points[j];
        p.localAnchor1 = mp.localAnchor1;
        p.localAnchor2 = mp.localAnchor2;
        p.separation = mp.separation;
        p.normalImpulse = mp.normalImpulse;
        p.tangentImpulse = mp.tangentImpulse;
        // Anchors are given in the body's own frame; taking off localCenter measures them from the
        // centre of mass, about which the body turns.
        p.r1 = mul(b1->transform.rotation, p.localAnchor1 - b1->sweep.localCenter);
        p.r2 = mul(b2->transform.rotation, p.localAnchor2 - b2->sweep.localCenter);

        float rn1 = cross(p.r1, n);
        float rn2 = cross(p.r2, n);
        float rn1Sq = rn1 * rn1;
        float rn2Sq = rn2 * rn2;
        // The argument is the change in relative normal velocity per unit of impulse: the inverse
        // masses for the straight motion, and the squared lever arms for the turning.
        p.normalMass = effectiveMass(m1 + m2 + i1 * rn1Sq + i2 * rn2Sq);
        // Each body's terms are multiplied by its mass, matching e1, f1, e2 and f2 in
        // solvePositionPass. The weights must stay the same in both places.
        p.equalizedMass = effectiveMass(mass1 * m1 + mass2 * m2 + mass1 * i1 * rn1Sq + mass2 * i2 * rn2Sq);

        float rt1 = cross(p.r1, t);
        float rt2 = cross(p.r2, t);
        p.tangentMass = effectiveMass(m1 + m2 + i1 * (rt1 * rt1) + i2 * (rt2 * rt2));

        p.velocityBias = 0.0f;
        if (p.separation > 0.0f) {
            // The gap may close within this step, no faster.
            p.velocityBias = -step.invDt * p.separation;
        } else {
            float vRel = dot(relativeVelocity(vel1, w1, p.r1, vel2, w2, p.r2), n);
            // Slow impacts get no bounce, which lets resting contacts settle. Otherwise an
            // approach at -4 with restitution 0.5 sets a target of 2. The velocity is read before
            // warmStart changes it.
            if (vRel < -velocityThreshold) {
                p.velocityBias = -c.restitution * vRel;
            }
        }
    }

    if (c.pointCount == 2) {
        const ktContactConstraintPoint& pa = c.points[0];
        const ktContactConstraintPoint& pb = c.points[1];
        float rn1A = cross(pa.r1, n), rn2A = cross(pa.r2, n);
        float rn1B = cross(pb.r1, n), rn2B = cross(pb.r2, n);
        float k11 = m1 + m2 + i1 * (rn1A * rn1A) + i2 * (rn2A * rn2A);
        float k22 = m1 + m2 + i1 * (rn1B * rn1B) + i2 * (rn2B * rn2B);
        float k12 = m1 + m2 + i1 * rn1A * rn1B + i2 * rn2A * rn2B;
        const float maxConditionNumber = 100.0f;
        // Keeps the block solve to matrices that can be inverted with useful precision. With 2 on
        // the diagonal, an off-diagonal 1 passes (4 < 300), but 1.99 fails (4 against 3.99), as
        // the two points then act almost as one, and only the first is solved.
        if (k11 * k11 < maxConditionNumber * (k11 * k22 - k12 * k12)) {
            c.blockMatrix = ktMat2x2(ktVec2(k11, k12), ktVec2(k12, k22));
            c.blockMass = inverse(c.blockMatrix);
        } else {
            c.pointCount = 1;
        }
    }
}

void ktContactSolver::warmStart(const ktTimeStep& s) {
    for (int k = 0; k < constraintCount; ++k) {
        ktContactConstraint& c = constraints[static_cast<size_t>(k)];
        ktVec2 t = tangentOf(c.normal);
        VelocityPair v(c);
        for (int j = 0; j < c.pointCount; ++j) {
            ktContactConstraintPoint& p = c.points[j];
            // The totals must match what the velocities have received. Without warm starting
            // nothing is applied here, so they start from zero.
            if (!s.warmStarting) {
                p.normalImpulse = 0.0f;
                p.tangentImpulse = 0.0f;
                continue;
            }
            // An impulse is force times time, so the old value is scaled to the new step length; a
            // ratio of 0.5 turns 4 into 2.
            p.normalImpulse *= s.dtRatio;
            p.tangentImpulse *= s.dtRatio;
            ktVec2 impulse = p.normalImpulse * c.normal + p.tangentImpulse * t;
            v.w1 -= v.i1 * cross(p.r1, impulse);
            v.vel1 -= v.m1 * impulse;
            v.w2 += v.i2 * cross(p.r2, impulse);
            v.vel2 += v.m2 * impulse;
        }
        v.store();
    }
}

void ktContactSolver::solveVelocityPass() {
    for (int k : solveOrder) {
        ktContactConstraint& c = constraints[static_cast<size_t>(k)];
        // Velocities are copied afresh for each constraint and stored before the next one, which
        // may share a body.
        VelocityPair v(c);
        if (c.pointCount == 1) {
            solveNormalSingle(c, v);
        } else if (c.pointCount == 2) {
            solveNormalBlock(c, v);
        }
        solveFriction(c, v);
        v.store();
    }
}

void ktContactSolver::storeImpulses() {
    for (int k = 0; k < constraintCount; ++k) {
        const ktContactConstraint& c = constraints[static_cast<size_t>(k)];
        for (int j = 0; j < c.pointCount; ++j) {
            // Writes through the pointer into the contact, which must still exist. A point dropped
            // by prepare keeps the impulses its manifold already had.
            c.manifold->points[j].normalImpulse = c.points[j].normalImpulse;
            c.manifold->points[j].tangentImpulse = c.points[j].tangentImpulse;
        }
    }
}

bool ktContactSolver::solvePositionPass(float baumgarte) {
    float minSeparation = 0.0f;
    for (int k : solveOrder) {
        ktContactConstraint& c = constraints[static_cast<size_t>(k)];
        ktBody* b1 = c.body1;
        ktBody* b2 = c.body2;
        // Mass times inverse mass: 1 for a body with mass, 0 for a static one.
        float e1 = b1->mass * b1->inverseMass;
        float f1 = b1->mass * b1->inverseInertia;
        float e2 = b2->mass * b2->inverseMass;
        float f2 = b2->mass * b2->inverseInertia;
        for (int j = 0; j < c.pointCount; ++j) {
            const ktContactConstraintPoint& p = c.points[j];
            // The arms are computed again instead of using p.r1 and p.r2, because earlier
            // corrections in this loop may have turned the bodies.
            ktVec2 r1 = mul(b1->transform.rotation, p.localAnchor1 - b1->sweep.localCenter);
            ktVec2 r2 = mul(b2->transform.rotation, p.localAnchor2 - b2->sweep.localCenter);
            ktVec2 p1 = b1->sweep.center + r1;
            ktVec2 p2 = b2->sweep.center + r2;
            // Adds the distance between the anchors along the normal, as the bodies now stand, to
            // the separation found by the narrow phase.
            float separation = dot(p2 - p1, c.normal) + p.separation;
            minSeparation = ktMin(minSeparation, separation);

            // An overlap of up to one slop is left alone so that touching bodies stay in contact.
            // At three slops deep the correction is minus two slops, unless maxLinearCorrection
            // caps it; a positive gap gives zero, so bodies are never drawn together.
            float correction = ktClamp(separation + linearSlop, -maxLinearCorrection, 0.0f);
            float impulse = -p.equalizedMass * baumgarte * correction;
            ktVec2 push = impulse * c.normal;

            const float angle1 = b1->sweep.angle;
            b1->sweep.center -= e1 * push;
            b1->sweep.angle -= f1 * cross(r1, push);
            // The next point and later constraints read the rotation, so the transform has to
            // follow the sweep at once.
            b1->updateTransform(angle1);
            const float angle2 = b2->sweep.angle;
            b2->sweep.center += e2 * push;
            b2->sweep.angle += f2 * cross(r2, push);
            b2->updateTransform(angle2);
        }
    }
    // Separations are taken before their own correction. The corrections aim at one slop of
    // overlap and approach it gradually, so the limit is looser than that target.
    return minSeparation >= -1.5f * linearSlop;
}
