/*
 * Hangs two boxes from a pulley joint and checks where the rope ends up. The constructor places
 * the boxes first, then measures the rope from their real positions, and keeps the starting
 * height, total length and limit for check(). That compares them with the joint's present lengths,
 * and it passes only after the heavy side has run down to its limit. drawExtras() reads the same
 * joint to show the rope.
 */
#include <cmath>

#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

// Two boxes on one rope over two pulleys, one twice the other's mass: the heavy one sinks, the
// light one rises, the rope's length stays what it was, and the heavy side stops at its maximum.
class Pulley final : public Scene {
public:
    explicit Pulley(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 8.0f);
        viewHalfWidth = 12.0f;
        addGround(40.0f);
        // Opposite offsets shift the boxes but leave the total at 15: with 0.5, the sides measure
        // 7 and 8.
        const float offset = random(-0.5f, 0.5f);
        heavy = hangBox({-4.0f, 10.0f + offset}, 2.0f);
        light = hangBox({4.0f, 10.0f - offset}, 1.0f);
        heavyStart = heavy->position().y;

        ktPulleyJointDef def;
        def.type = ktJointType::pulley;
        def.body1 = heavy;
        def.body2 = light;
        def.groundAnchor1 = ktVec2(-4.0f, 18.0f);
        def.groundAnchor2 = ktVec2(4.0f, 18.0f);
        // The middle of each box's top face, straight below its pulley, so both sides start
        // vertical.
        def.localAnchor1 = ktVec2(0.0f, 0.5f);
        def.localAnchor2 = ktVec2(0.0f, 0.5f);
        // Measured from the placed bodies, so the joint starts with no length error to correct.
        def.length1 = length(heavy->worldPoint(def.localAnchor1) - def.groundAnchor1);
        def.length2 = length(light->worldPoint(def.localAnchor2) - def.groundAnchor2);
        def.ratio = 1.0f;
        // Four units of travel take the heavy box from about y = 10 to 6, so it stops on the rope
        // and not on the ground.
        def.maxLength1 = def.length1 + 4.0f;
        // With a ratio of 1 this keeps at least one unit of rope on side 1. It is 14 against a
        // start of about 7.5, so side 1 reaches its own limit first.
        def.maxLength2 = def.length1 + def.length2 - 1.0f;
        maxLength1 = def.maxLength1;
        rope = static_cast<ktPulleyJoint*>(world().createJoint(def));
        ropeLength = def.length1 + def.length2;
    }

    SceneCheck check() const override {
        const float length1 = rope->getLength1();
        // The same sum the constructor stored, with side 2 weighted by the ratio; zero means the
        // rope neither stretched nor shrank.
        const float drift = length1 + rope->getRatio() * rope->getLength2() - ropeLength;
        const float sank = heavyStart - heavy->position().y;
        const bool atMaximum = std::abs(length1 - maxLength1) < 0.05f;
        // The drop is 4 units if the box hangs straight, so 3.5 leaves room for swing and solver
        // error.
        return {std::abs(drift) < 0.05f && sank > 3.5f && atMaximum,
                printed("rope length drift %.4f, heavy box sank %.2f, side 1 at %.2f of its maximum %.2f", drift,
                        sank, length1, maxLength1)};
    }

private:
    ktBody* hangBox(ktVec2 at, float density) {
        ktBody* box = addBody(at);
        addBox(box, 0.5f, 0.5f, density);
        // Needs the shape in place first, as the mass comes from it. Both boxes have the same
        // size, so the densities 2 and 1 set the mass ratio.
        box->setMassFromShapes();
        return box;
    }

    // The rope: the joint drawing only joins the two body anchors.
    void drawExtras(ktDebugDraw& draw) const override {
        const ktColor ropeColor{0.8f, 0.7f, 0.4f};
        draw.drawSegment(rope->getGroundAnchor1(), rope->getWorldAnchor1(), ropeColor);
        draw.drawSegment(rope->getGroundAnchor1(), rope->getGroundAnchor2(), ropeColor);
        draw.drawSegment(rope->getGroundAnchor2(), rope->getWorldAnchor2(), ropeColor);
    }

    ktBody* heavy = nullptr;
    ktBody* light = nullptr;
    ktPulleyJoint* rope = nullptr;
    float heavyStart = 0.0f;
    float ropeLength = 0.0f;
    float maxLength1 = 0.0f;
};

}  // namespace

std::unique_ptr<Scene> makePulley(uint32_t seed) { return std::make_unique<Pulley>(seed); }

}  // namespace testbed
