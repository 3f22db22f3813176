#include <cmath>

#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float startX = -30.0f;
constexpr float endX = 150.0f;

float terrainHeight(float x, float phase) { return 1.2f * std::sin(0.25f * x + phase) + 0.4f * std::sin(0.7f * x); }

// A car over rolling hills of one edge chain: each wheel turns on a motorised revolute joint about a
// hub that rides a line joint in the chassis, sprung by a soft distance joint. It drives to the wall
// at the far end of the terrain.
class Car final : public Scene {
public:
    explicit Car(uint32_t seed) : Scene(seed, boxOf({-60.0f, -30.0f}, {200.0f, 60.0f}), {0.0f, -10.0f}) {
        viewHalfWidth = 20.0f;
        const float phase = random(0.0f, 1.0f);
        ktEdgeDef terrain;
        terrain.isLoop = false;
        terrain.friction = 0.9f;
        // Right to left, so that the edges push up; walls close both ends.
        terrain.vertices.push_back({endX, terrainHeight(endX, phase) + 6.0f});
        for (float x = endX; x >= startX; x -= 2.0f) {
            terrain.vertices.push_back({x, terrainHeight(x, phase)});
        }
        terrain.vertices.push_back({startX, terrainHeight(startX, phase) + 6.0f});
        addBody({0.0f, 0.0f})->createShape(terrain);

        const ktVec2 start(startX + 5.0f, terrainHeight(startX + 5.0f, phase) + 1.8f);
        chassis = addBody(start);
        addBox(chassis, 1.5f, 0.3f, 1.0f);
        chassis->setMassFromShapes();
        for (const float side : {-1.1f, 1.1f}) {
            addWheel(start + ktVec2(side, -0.8f));
        }
        viewCenter = start;
    }

    SceneCheck check() const override {
        const bool arrived = farthest >= endX - 4.0f;
        return {arrived, printed("chassis reached x = %.1f of %.1f (%s at %.1f s)", farthest, endX,
                                 arrived ? "arrived" : "not there", arrivalTime)};
    }

private:
    void addWheel(ktVec2 at) {
        // The hub keeps its angle so that the motor's reaction goes into the suspension, not a spin.
        ktBodyDef hubDef(at, 0.0f);
        hubDef.allowFreeze = false;
        hubDef.fixedRotation = true;
        ktBody* hub = world().createBody(hubDef);
        addBox(hub, 0.2f, 0.2f, 10.0f);
        hub->setMassFromShapes();

        ktLineJointDef slide;
        slide.type = ktJointType::line;
        slide.body1 = chassis;
        slide.body2 = hub;
        slide.localAnchor1 = chassis->localPoint(at);
        slide.localAxis1 = ktVec2(0.0f, 1.0f);
        slide.enableLimit = true;
        slide.lowerTranslation = -0.3f;
        slide.upperTranslation = 0.3f;
        world().createJoint(slide);

        ktDistanceJointDef spring;
        spring.type = ktJointType::distance;
        spring.body1 = chassis;
        spring.body2 = hub;
        spring.localAnchor1 = chassis->localPoint(at + ktVec2(0.0f, 0.8f));
        spring.length = 0.8f;
        spring.frequencyHz = 4.0f;
        spring.dampingRatio = 0.5f;
        world().createJoint(spring);

        ktBody* wheel = addBody(at);
        addCircle(wheel, 0.5f, 1.0f, {}, 0.9f);
        wheel->setMassFromShapes();
        ktRevoluteJoint* axle = pin(hub, wheel, at);
        axle->setMaxMotorTorque(30.0f);
        axle->setMotorSpeed(-20.0f);  // clockwise: rolls to the right
        axle->enableMotor(true);
    }

    void afterStep() override {
        viewCenter = chassis->position();
        if (chassis->position().x > farthest) {
            farthest = chassis->position().x;
            if (farthest >= endX - 4.0f && arrivalTime == 0.0f) {
                arrivalTime = simulatedTime();
            }
        }
    }

    ktBody* chassis = nullptr;
    float farthest = startX;
    float arrivalTime = 0.0f;
};

}  // namespace

std::unique_ptr<Scene> makeCar(uint32_t seed) { return std::make_unique<Car>(seed); }

}  // namespace testbed
