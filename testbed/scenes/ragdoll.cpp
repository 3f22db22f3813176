#include <cmath>
#include <vector>

#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

struct Part {
    ktVec2 center;  // standing upright, torso centre at the origin
    float halfWidth;
    float halfHeight;  // a circle when zero
};

// A figure of ten parts with limited revolute joints, dropped tilted onto the ground: it lands,
// folds within its joint limits, stays in one piece and lies still (it creeps at millimetres a second
// against its joint limits, too fast to sleep).
class Ragdoll final : public Scene {
public:
    explicit Ragdoll(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 4.0f);
        viewHalfWidth = 8.0f;
        addGround(40.0f);
        const float tilt = random(-0.8f, 0.8f);
        const ktTransform place(ktVec2(random(-1.0f, 1.0f), 7.0f), ktMat2x2::fromAngle(tilt));
        const Part parts[] = {
            {{0.0f, 0.0f}, 0.35f, 0.6f},      {{0.0f, 0.95f}, 0.3f, 0.0f},       // torso, head
            {{-0.47f, 0.25f}, 0.1f, 0.3f},    {{0.47f, 0.25f}, 0.1f, 0.3f},      // upper arms
            {{-0.47f, -0.36f}, 0.09f, 0.28f}, {{0.47f, -0.36f}, 0.09f, 0.28f},   // forearms
            {{-0.18f, -0.96f}, 0.13f, 0.34f}, {{0.18f, -0.96f}, 0.13f, 0.34f},   // thighs
            {{-0.18f, -1.67f}, 0.11f, 0.34f}, {{0.18f, -1.67f}, 0.11f, 0.34f}};  // shins
        for (const Part& part : parts) {
            ktBody* body = addBody(mul(place, part.center), tilt);
            if (part.halfHeight == 0.0f) {
                addCircle(body, part.halfWidth, 1.0f);
            } else {
                addBox(body, part.halfWidth, part.halfHeight, 1.0f);
            }
            body->setMassFromShapes();
            bodies.push_back(body);
        }
        // parent, child, joint point (upright), lower and upper angle
        struct Link {
            int parent, child;
            ktVec2 at;
            float lower, upper;
        };
        const Link links[] = {{0, 1, {0.0f, 0.62f}, -0.6f, 0.6f},     {0, 2, {-0.47f, 0.52f}, -2.5f, 2.5f},
                              {0, 3, {0.47f, 0.52f}, -2.5f, 2.5f},    {2, 4, {-0.47f, -0.05f}, -2.2f, 0.0f},
                              {3, 5, {0.47f, -0.05f}, 0.0f, 2.2f},    {0, 6, {-0.18f, -0.62f}, -1.6f, 0.6f},
                              {0, 7, {0.18f, -0.62f}, -1.6f, 0.6f},   {6, 8, {-0.18f, -1.31f}, 0.0f, 2.2f},
                              {7, 9, {0.18f, -1.31f}, 0.0f, 2.2f}};
        for (const Link& link : links) {
            ktRevoluteJoint* joint = pin(bodies[link.parent], bodies[link.child], mul(place, link.at));
            joint->setLimits(link.lower, link.upper);
            joint->enableLimit(true);
            joints.push_back(joint);
        }
    }

    SceneCheck check() const override {
        float overshoot = 0.0f;  // farthest beyond a limit
        for (const ktRevoluteJoint* joint : joints) {
            const float angle = joint->getJointAngle();
            overshoot = ktMax(overshoot, ktMax(joint->getLowerLimit() - angle, angle - joint->getUpperLimit()));
        }
        const float gap = largestJointGap(world());
        float lowest = 1e9f;
        for (const ktBody* body : bodies) {
            lowest = ktMin(lowest, body->position().y);
        }
        float fastest = 0.0f;
        for (const ktBody* body : bodies) {
            fastest = ktMax(fastest, length(body->linearVelocity));
        }
        return {overshoot < 0.1f && gap < 0.05f && lowest > 0.0f && fastest < 0.05f,
                printed("limit overshoot %.3f rad, anchor gap %.4f, lowest part centre %.2f, fastest part %.3f m/s",
                        overshoot, gap, lowest, fastest)};
    }

private:
    std::vector<ktBody*> bodies;
    std::vector<ktRevoluteJoint*> joints;
};

}  // namespace

std::unique_ptr<Scene> makeRagdoll(uint32_t seed) { return std::make_unique<Ragdoll>(seed); }

}  // namespace testbed
