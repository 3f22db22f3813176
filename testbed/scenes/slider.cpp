/*
 * Drives a block along a tilted rail between two joint limits and checks that it reaches both
 * without passing either. The constructor builds the joint, beforeStep() sets the motor's
 * direction from the simulated time, and afterStep() widens the range of translations seen so far.
 * check() judges that range alone, so it can succeed only after the block has been to both ends.
 */
#include <cmath>

#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float lowerLimit = -4.0f;
constexpr float upperLimit = 4.0f;

// A block on a prismatic joint tilted 30 degrees, its motor reversing every four seconds: the block
// runs up and down its rail, reaches both limits and never passes them.
class Slider final : public Scene {
public:
    explicit Slider(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 8.0f);
        viewHalfWidth = 10.0f;
        addGround(40.0f);
        // 0.5236 radians is 30 degrees; the seed shifts it by up to 0.05, just under 3 degrees.
        // Block, axis and reference angle share this one value so that the joint starts out
        // satisfied.
        const float tilt = 0.5236f + random(-0.05f, 0.05f);
        ktBody* block = addBody({0.0f, 8.0f}, tilt);
        addBox(block, 0.8f, 0.3f, 1.0f);
        block->setMassFromShapes();

        ktPrismaticJointDef def;
        def.type = ktJointType::prismatic;
        def.body1 = world().groundBody;
        def.body2 = block;
        // The anchor is the block's starting point, so the translation starts at 0 and the limits
        // lie 4 units to either side of it.
        def.localAnchor1 = world().groundBody->localPoint(block->position());
        def.localAxis1 = ktVec2(std::cos(tilt), std::sin(tilt));
        def.referenceAngle = tilt;
        def.enableLimit = true;
        def.lowerTranslation = lowerLimit;
        def.upperTranslation = upperLimit;
        def.enableMotor = true;
        def.maxMotorForce = 100.0f;
        def.motorSpeed = 3.0f;
        rail = static_cast<ktPrismaticJoint*>(world().createJoint(def));
    }

    SceneCheck check() const override {
        const float tolerance = 0.02f;
        // Overshoot is allowed up to 4.02, and an end counts as reached from 3.95 on.
        const bool held = lowest >= lowerLimit - tolerance && highest <= upperLimit + tolerance;
        const bool reachedBoth = lowest < lowerLimit + 0.05f && highest > upperLimit - 0.05f;
        return {held && reachedBoth,
                printed("translation ranged over [%.4f, %.4f] with limits [%.1f, %.1f]", lowest, highest, lowerLimit,
                        upperLimit)};
    }

private:
    void beforeStep() override {
        // At 5 seconds 5 / 4 truncates to 1, which is odd, so the block is driven down. Four
        // seconds at speed 3 would cover 12 units, more than the 8 between the limits.
        const bool up = static_cast<int>(simulatedTime() / 4.0f) % 2 == 0;
        rail->setMotorSpeed(up ? 3.0f : -3.0f);
    }
    void afterStep() override {
        lowest = ktMin(lowest, rail->getJointTranslation());
        highest = ktMax(highest, rail->getJointTranslation());
    }

    ktPrismaticJoint* rail = nullptr;
    float lowest = 0.0f;
    float highest = 0.0f;
};

}  // namespace

std::unique_ptr<Scene> makeSlider(uint32_t seed) { return std::make_unique<Slider>(seed); }

}  // namespace testbed
