#include <cmath>

#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float smallRadius = 1.0f;
constexpr float largeRadius = 2.0f;

// A motor turns a small wheel back and forth; a gear makes a large wheel turn the other way at half
// the rate, and a second gear slides a rack with the large wheel's rim. The two gear relations hold
// throughout: angle1 + ratio * angle2 and angle2 + ratio * translation (the ratio negative) keep their first values.
class Gears final : public Scene {
public:
    explicit Gears(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 8.0f);
        viewHalfWidth = 10.0f;
        ktBody* ground = world().groundBody;
        const float start = random(-0.3f, 0.3f);

        ktBody* small = addBody({-3.0f, 10.0f}, start);
        addCircle(small, smallRadius, 1.0f);
        small->setMassFromShapes();
        motorJoint = pin(ground, small, small->position());
        motorJoint->setMaxMotorTorque(500.0f);
        motorJoint->enableMotor(true);

        ktBody* large = addBody({0.0f, 10.0f});
        addCircle(large, largeRadius, 1.0f);
        large->setMassFromShapes();
        wheelJoint = pin(ground, large, large->position());

        ktBody* rack = addBody({0.0f, 10.0f - largeRadius - 0.25f});
        addBox(rack, 3.0f, 0.25f, 1.0f);
        rack->setMassFromShapes();
        ktPrismaticJointDef slide;
        slide.type = ktJointType::prismatic;
        slide.body1 = ground;
        slide.body2 = rack;
        slide.localAnchor1 = ground->localPoint(rack->position());
        slide.localAxis1 = ktVec2(1.0f, 0.0f);
        slide.referenceAngle = 0.0f;
        slideJoint = static_cast<ktPrismaticJoint*>(world().createJoint(slide));

        // Rims in mesh: the small wheel's rim speed equals the large one's, in the opposite sense.
        couple(motorJoint, wheelJoint, largeRadius / smallRadius);
        // The rack moves with the large wheel's lowest point: translation = angle * radius.
        couple(wheelJoint, slideJoint, -1.0f / largeRadius);
        wheelConstant = relation1();
        rackConstant = relation2();
    }

    SceneCheck check() const override {
        return {worstError < 0.02f, printed("largest gear error %.5f (wheels %.5f now, rack %.5f now), small wheel "
                                            "turned through %.2f rad",
                                            worstError, relation1() - wheelConstant, relation2() - rackConstant,
                                            swing)};
    }

private:
    void couple(ktJoint* joint1, ktJoint* joint2, float ratio) {
        ktGearJointDef def;
        def.joint1 = joint1;
        def.joint2 = joint2;
        def.ratio = ratio;
        world().createJoint(def);
    }

    float relation1() const { return motorJoint->getJointAngle() + largeRadius / smallRadius * wheelJoint->getJointAngle(); }
    float relation2() const { return wheelJoint->getJointAngle() - slideJoint->getJointTranslation() / largeRadius; }

    void beforeStep() override { motorJoint->setMotorSpeed(2.0f * std::sin(0.5f * simulatedTime())); }
    void afterStep() override {
        worstError = ktMax(worstError, ktMax(std::abs(relation1() - wheelConstant), std::abs(relation2() - rackConstant)));
        swing = ktMax(swing, std::abs(motorJoint->getJointAngle()));
    }

    ktRevoluteJoint* motorJoint = nullptr;
    ktRevoluteJoint* wheelJoint = nullptr;
    ktPrismaticJoint* slideJoint = nullptr;
    float wheelConstant = 0.0f;
    float rackConstant = 0.0f;
    float worstError = 0.0f;
    float swing = 0.0f;
};

}  // namespace

std::unique_ptr<Scene> makeGears(uint32_t seed) { return std::make_unique<Gears>(seed); }

}  // namespace testbed
