/*
 * Gears two joints together by holding coordinate1 + ratio * coordinate2 at the value it had on
 * construction, where a coordinate is a revolute joint's angle or a prismatic joint's translation.
 * The constructor takes the bodies and anchors from the two joints. prepareConstraints builds the
 * row J and its effective mass, which the velocity and position passes then use. Impulses go to
 * the second body of each joint, not to the grounds. Coordinates are read through the stored
 * pointers, so both joints must outlive their use by the gear.
 */
#include "kinetra/dynamics/joints/ktGearJoint.h"

#include <stdexcept>

#include "kinetra/dynamics/joints/ktJointSolve.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"

using namespace kinetra::detail;

namespace {

// One coupled joint as the gear sees it.
struct GearSide {
    // The coupled joint's first body. Its rotation orients a slide axis, but the gear applies
    // nothing to it.
    ktBody* ground = nullptr;
    ktBody* body = nullptr;
    // Exactly one of revolute and prismatic is set once readSide returns; later code picks the
    // side's kind by testing for null.
    ktRevoluteJoint* revolute = nullptr;
    ktPrismaticJoint* prismatic = nullptr;
    ktVec2 localAnchor;
};

// Only a revolute or a prismatic joint has a coordinate the gear can read.
GearSide readSide(ktJoint* joint) {
    GearSide side;
    if (joint != nullptr && joint->getJointType() == ktJointType::revolute) {
        side.revolute = dynamic_cast<ktRevoluteJoint*>(joint);
    } else {
        // A null joint or one of another type also comes here; the cast then yields null and the
        // check below throws before joint is dereferenced.
        side.prismatic = dynamic_cast<ktPrismaticJoint*>(joint);
    }
    if (side.revolute == nullptr && side.prismatic == nullptr) {
        throw std::runtime_error("Unknown joint type.");
    }
    side.ground = joint->getBody1();
    side.body = joint->getBody2();
    side.localAnchor = side.revolute != nullptr ? side.revolute->getLocalAnchor2() : side.prismatic->getLocalAnchor2();
    return side;
}

float coordinateOf(const ktRevoluteJoint* revolute, const ktPrismaticJoint* prismatic) {
    // Either radians or a length, so between a wheel and a slide the ratio also converts units.
    return revolute != nullptr ? revolute->getJointAngle() : prismatic->getJointTranslation();
}

// One side's part of the constraint row, weighted by scale (1 for side 1, the ratio for side 2): the
// joint's speed in the body's velocities, and that part's share of the row's inverse mass.
float sideRow(const ktBody* body, const ktBody* ground, const ktPrismaticJoint* prismatic, const ktVec2& localAnchor,
              float scale, ktVec2& linear, float& angular) {
    if (prismatic == nullptr) {
        // A wheel side leaves linear untouched, which is why prepareConstraints resets J first.
        angular = -scale;
        // The scale counts twice, once in the row and once in the impulse's effect: ratio 2 with
        // inverse inertia 0.5 gives 4 * 0.5 = 2.
        return scale * scale * body->inverseInertia;
    }
    // The slide axis is fixed in the ground body, so the ground's rotation takes it to world
    // space.
    ktVec2 ug = mul(ground->transform.rotation, prismatic->getLocalXAxis1());
    ktVec2 r = anchorArm(body, localAnchor);
    // Turning the body also carries its anchor along the axis; this is the lever arm of that
    // motion.
    float crug = cross(r, ug);
    linear = -scale * ug;
    angular = -scale * crug;
    return scale * scale * (body->inverseMass + body->inverseInertia * (crug * crug));
}

}  // namespace

void ktGearJointDef::initialize(ktJoint* first, ktJoint* second, float r) {
    // Both joints are dereferenced here and must not be null. Their second bodies become the
    // geared pair.
    join(ktJointType::gear, first->getBody2(), second->getBody2());
    joint1 = first;
    joint2 = second;
    ratio = r;
}

ktGearJoint::ktGearJoint(const ktGearJointDef& def) : ktJoint(def) {
    GearSide side1 = readSide(def.joint1);
    GearSide side2 = readSide(def.joint2);
    ground1 = side1.ground;
    // Replaces the body set by the base constructor, so that bodies and coordinates come from the
    // same joint.
    body1 = side1.body;
    revolute1 = side1.revolute;
    prismatic1 = side1.prismatic;
    localAnchor1 = side1.localAnchor;
    ground2 = side2.ground;
    body2 = side2.body;
    revolute2 = side2.revolute;
    prismatic2 = side2.prismatic;
    localAnchor2 = side2.localAnchor;
    ratio = def.ratio;
    // Needs the joint pointers set above. With ratio 2 and coordinates 1 and 0.5 the constant is
    // 2, so when the first rises to 2 the second must fall to 0.
    constant = coordinate1() + ratio * coordinate2();
}

float ktGearJoint::coordinate1() const { return coordinateOf(revolute1, prismatic1); }

float ktGearJoint::coordinate2() const { return coordinateOf(revolute2, prismatic2); }

ktVec2 ktGearJoint::getWorldAnchor1() const { return body1->worldPoint(localAnchor1); }

ktVec2 ktGearJoint::getWorldAnchor2() const { return body2->worldPoint(localAnchor2); }

ktVec2 ktGearJoint::getConstraintForce(float invDt) const { return (invDt * impulse) * J.linear2; }

float ktGearJoint::getConstraintTorque(float invDt) const {
    ktVec2 r = anchorArm(body2, localAnchor2);
    // Takes away the torque that the linear part already exerts through the anchor's arm, leaving
    // the pure torque on body 2.
    return invDt * (impulse * J.angular2 - cross(r, impulse * J.linear2));
}

void ktGearJoint::applyImpulse(float lambda) {
    body1->linearVelocity += body1->inverseMass * lambda * J.linear1;
    body1->angularVelocity += body1->inverseInertia * lambda * J.angular1;
    body2->linearVelocity += body2->inverseMass * lambda * J.linear2;
    body2->angularVelocity += body2->inverseInertia * lambda * J.angular2;
}

void ktGearJoint::prepareConstraints(ktTimeStep step) {
    J = ktJacobian();
    float k = 0.0f;
    k += sideRow(body1, ground1, prismatic1, localAnchor1, 1.0f, J.linear1, J.angular1);
    // Only side 2 is weighted by the ratio; k adds up the inverse mass of the whole row.
    k += sideRow(body2, ground2, prismatic2, localAnchor2, ratio, J.linear2, J.angular2);
    mass = effectiveMass(k);

    // Re-applied as accumulated, without the step ratio.
    if (carriesImpulse(step)) {
        applyImpulse(impulse);
    } else {
        impulse = 0.0f;
    }
}

void ktGearJoint::solveVelocityPass(ktTimeStep) {
    // J carries minus signs, so this is minus the rate at which the coordinate sum grows, with the
    // grounds counted as still.
    float cdot = dot(J.linear1, body1->linearVelocity) + J.angular1 * body1->angularVelocity +
                 dot(J.linear2, body2->linearVelocity) + J.angular2 * body2->angularVelocity;
    // Stops further drift only; an error already present is left to solvePositionPass.
    float imp = -mass * cdot;
    impulse += imp;
    applyImpulse(imp);
}

bool ktGearJoint::solvePositionPass(float) {
    // Suppose two wheels of inverse inertia 1 with ratio 1 and a sum 0.2 too high. Then c = -0.2
    // and mass = 0.5 give imp = 0.1, each wheel turns by -0.1, and the sum is back at the
    // constant.
    float c = constant - (coordinate1() + ratio * coordinate2());
    float imp = -mass * c;
    // Between wheels the pass is exact, however far it turns them. A slide side's gap of many
    // metres asks for as many radians, which the other joints on the turned body cannot follow.
    if (prismatic1 != nullptr || prismatic2 != nullptr) {
        // One factor scales the shared impulse, so both sides shrink in the same proportion and
        // the gear relation between their moves holds.
        imp *= passScale(passMove(body1->inverseMass, imp * J.linear1, body1->inverseInertia, double(imp) * J.angular1,
                                  anchorArm(body1, localAnchor1)),
                         passMove(body2->inverseMass, imp * J.linear2, body2->inverseInertia, double(imp) * J.angular2,
                                  anchorArm(body2, localAnchor2)));
    }
    body1->sweep.center += body1->inverseMass * imp * J.linear1;
    body1->sweep.angle += body1->inverseInertia * imp * J.angular1;
    body2->sweep.center += body2->inverseMass * imp * J.linear2;
    body2->sweep.angle += body2->inverseInertia * imp * J.angular2;
    // The sweeps have just changed, so the transforms must be brought in line before others read
    // them.
    body1->updateTransform();
    body2->updateTransform();
    // Never keeps the island's position loop running.
    return true;
}

bool ktGearJoint::couples(const ktJoint* joint) const {
    // The cast gives both branches a common type. Each side has one joint set, so a null argument
    // matches neither.
    const ktJoint* side1 = revolute1 != nullptr ? static_cast<const ktJoint*>(revolute1) : prismatic1;
    const ktJoint* side2 = revolute2 != nullptr ? static_cast<const ktJoint*>(revolute2) : prismatic2;
    return joint == side1 || joint == side2;
}
