#pragma once

// What the joints share in their solver passes. Internal to the joints.

#include <cmath>

#include "kinetra/common/ktConstants.h"
#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktEffectiveMass.h"

namespace kinetra::detail {

// The anchor relative to the centre of mass at localCenter, in the orientation of rotation.
inline ktVec2 anchorArm(const ktMat2x2& rotation, const ktVec2& localAnchor, const ktVec2& localCenter) {
    return mul(rotation, localAnchor - localCenter);
}

// The same for a body's anchor at the body's current rotation and centre of mass.
ktVec2 anchorArm(const ktBody* body, const ktVec2& localAnchor);

// One row of a joint's constraint matrix K = J M^-1 J^T: the unit direction its linear part acts
// along (one of two orthogonal ones, or none) and its lever arms on body1 and body2.
struct ConstraintRow {
    static constexpr int noDirection = -1;
    int direction = noDirection;
    float arm1 = 0.0f;
    float arm2 = 0.0f;
};

// What K is made of: the two bodies' inverse masses and up to three rows.
struct ConstraintRows {
    float m1 = 0.0f;
    float i1 = 0.0f;
    float m2 = 0.0f;
    float i2 = 0.0f;
    ConstraintRow row[3];
};

// Solves shared by the joints' symmetric constraint matrices. Such a matrix is positive
// semi-definite, so a row with a zero diagonal (a motion neither body can make, such as turning
// when both have fixed rotation) is zero throughout: it is dropped and its part of the result is
// 0. A matrix still singular after that yields 0, so the joint applies nothing instead of
// dividing by zero.
//
// A well-conditioned k is solved in float by Cramer's rule. Anchors far from the centres of mass
// give entries of order arm^2 around a determinant of order 1, which float loses, sign included;
// such a k is rebuilt from rows in double and solved there. Arms beyond a few thousand times a
// body's radius of gyration defeat double as well; K then counts as singular.
ktVec2 solveConstraint(const ktMat2x2& k, const ktVec2& b, const ConstraintRows& rows);
ktVec3 solveConstraint(const ktMat3x3& k, const ktVec3& b, const ConstraintRows& rows);
// Whether the upper-left 2x2 block of k (a slide's perpendicular and angular rows) is too
// ill-conditioned for float. Its impulses are then poorly determined:
// the part along the block's weak direction accumulates step by step, and warm starting it
// after the geometry changed (a body moved far along the axis) turns it into huge speeds.
bool isIllConditioned(const ktMat3x3& k);
// Whether a joint carries its impulse into this step. A step without velocity iterations never
// checks the impulse it warm starts with: carried that way over many steps and scaled by every
// change of the time step, one joint's impulse is left alone to kick a body when another joint
// that balanced it starts cold.
inline bool carriesImpulse(const ktTimeStep& step) { return step.warmStarting && step.velocityIterations > 0; }
// Whether a joint with lever arms r1 on body1 and r2 on body2 should drop its carried impulse.
// On an arm far beyond the bodies' radii of gyration the torque of that impulse depends so
// strongly on the arm's direction that, once the last step turned the arm's end by more than a
// position pass may correct, the warm start kicks the body hard; joints sharing the body then
// fight the kick with impulses that grow step by step. A turn of the body beyond maxPassTurn in
// one step does the same on shorter arms, where the lever term still dominates. Short or slowly
// turning arms keep it.
bool isCarriedImpulseStale(const ktBody* body1, const ktVec2& r1, const ktBody* body2, const ktVec2& r2);
// The upper-left 2x2 block of k (rows 0 and 1) solved for b.
ktVec2 solveUpperBlock(const ktMat3x3& k, const ktVec2& b, const ConstraintRows& rows);

// Anchors both bodies of a definition at one world point.
template <class Def>
void anchorBothAt(Def& def, const ktVec2& anchor) {
    def.localAnchor1 = def.body1->localPoint(anchor);
    def.localAnchor2 = def.body2->localPoint(anchor);
}

// A position pass is linearised about the current pose, which holds only while the moves it makes
// are small. Joints that conflict on a shared body through long arms trade ever larger moves pass
// by pass until the pose is not finite; a pass that would move a body further than the bounds
// below is shortened along its own direction. Ordinary passes move far less and are left exact.
//
// A turn beyond maxPassTurn leaves the linearisation behind on any arm.
inline constexpr float maxPassTurn = 0.5f;
// A turn through an arm of length L misses the arm's end by about L turn^2 / 2, so on an arm of
// kilometres even a turn well below maxPassTurn throws the anchor far off the line it was to hold,
// and the next pass answers with a larger move still: the pose grows geometrically. Bounding how
// far any anchor moves in one pass keeps that growth linear. Ordinary passes correct a few
// maxLinearCorrection; this bound is hundreds of times that, so only runaway passes meet it, and a
// joint made out of line by more than it closes over several passes instead of one.
inline constexpr double maxPassReach = 100.0;

// What a position pass does to one body: it moves the centre by shift and turns the body by turn,
// which swings an anchor at lever from the centre.
struct PassMove {
    double shift = 0.0;
    double turn = 0.0;
    double lever = 0.0;
};

// The move of a body of inverse mass invMass and inverse inertia invInertia that is given the
// impulse p and an angular impulse about its centre no larger than |angular|, the joint holding it
// at arm.
inline PassMove passMove(float invMass, const ktVec2& p, float invInertia, double angular, const ktVec2& arm) {
    auto preciseLength = [](const ktVec2& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y); };
    return {invMass * preciseLength(p), invInertia * angular, preciseLength(arm)};
}

// The most a pass's angular impulse can be when it is applied as the float sum of the terms a, b
// and c. On long arms the terms cancel far below float's resolution: the exact sum is near 0, but
// the rounding of the float sum and of the scaled impulse, up to 2 epsilon of the terms' sizes,
// may turn the body a lot. That rounding shrinks with the pass, so it is bounded with the rest.
inline double appliedAngular(double a, double b, double c = 0.0) {
    return std::fabs(a + b + c) + 2.0 * floatEpsilon * (std::fabs(a) + std::fabs(b) + std::fabs(c));
}

// The same for the angular impulse cross(arm, p).
inline double appliedCross(const ktVec2& arm, const ktVec2& p) {
    return appliedAngular(double(arm.x) * p.y, -double(arm.y) * p.x);
}

// The factor that scales a pass making the moves move1 and move2 down to maxPassTurn and
// maxPassReach; 1 for an ordinary pass.
inline float passScale(const PassMove& move1, const PassMove& move2) {
    double turn1 = std::fabs(move1.turn), turn2 = std::fabs(move2.turn);
    double turn = ktMax(turn1, turn2);
    double reach = ktMax(move1.shift + turn1 * move1.lever, move2.shift + turn2 * move2.lever);
    double scale = 1.0;
    if (turn > maxPassTurn) {
        scale = maxPassTurn / turn;
    }
    if (reach > maxPassReach) {
        scale = ktMin(scale, maxPassReach / reach);
    }
    return static_cast<float>(scale);
}

// Where a limited coordinate stands for this step. A move into the lower or the upper state
// from any other state, and every step between the limits, drops the accumulated limit impulse
// (resetImpulse); limits closer than tolerance hold the coordinate and keep the impulse.
ktLimitState nextLimitState(ktLimitState state, float coordinate, float lower, float upper, float tolerance,
                            bool& resetImpulse);

}  // namespace kinetra::detail
