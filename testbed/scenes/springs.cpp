/*
 * Hangs three weights on soft distance joints and compares how far they end up stretched with the
 * static extension of a spring of the same frequency. The constructor stores hooks and weights in
 * the order of the frequency table, and check() relies on that shared index. The comparison means
 * something only once the bobbing has died down.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float gravity = 10.0f;
constexpr float restLength = 3.0f;
const float frequencies[] = {0.5f, 1.0f, 1.5f};

// Weights hung from soft distance joints of three stiffnesses: each bobs, its damping settles it,
// and it comes to rest stretched by g / (2 pi f)^2, the static extension of a spring of that
// natural frequency.
class Springs final : public Scene {
public:
    explicit Springs(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -gravity}) {
        viewCenter = ktVec2(0.0f, 8.0f);
        viewHalfWidth = 10.0f;
        float x = -4.0f;
        for (const float hz : frequencies) {
            const ktVec2 hook(x, 14.0f);
            // The start is up to 0.5 off the rest length, and the weight's equilibrium lies
            // further down, so it sets off bobbing.
            ktBody* weight = addBody(hook - ktVec2(0.0f, restLength + random(-0.5f, 0.5f)));
            addCircle(weight, 0.4f, 2.0f);
            weight->setMassFromShapes();
            ktDistanceJointDef def;
            def.type = ktJointType::distance;
            def.body1 = world().groundBody;
            def.body2 = weight;
            def.localAnchor1 = world().groundBody->localPoint(hook);
            def.length = restLength;
            def.frequencyHz = hz;
            // Below 1 the spring is underdamped: it swings past its resting point and settles over
            // several cycles.
            def.dampingRatio = 0.3f;
            world().createJoint(def);
            hooks.push_back(hook);
            weights.push_back(weight);
            x += 4.0f;
        }
    }

    SceneCheck check() const override {
        float worst = 0.0f;
        std::string detail = "extension vs g/(2 pi f)^2:";
        for (std::size_t i = 0; i < weights.size(); ++i) {
            // For 0.5 Hz omega is about 3.14 and the expected extension 10 / 9.87 = 1.013; for 1.5
            // Hz it is only about 0.113.
            const float omega = 2.0f * std::numbers::pi_v<float> * frequencies[i];
            const float expected = gravity / (omega * omega);
            const float extension = length(weights[i]->position() - hooks[i]) - restLength;
            // The error is relative, so the stiffest spring must come within about 0.003 units and
            // the softest within 0.03.
            worst = ktMax(worst, std::abs(extension / expected - 1.0f));
            detail += printed(" %.3f/%.3f", extension, expected);
        }
        return {worst < 0.03f, detail + printed(", worst %.1f%%", 100.0f * worst)};
    }

private:
    std::vector<ktVec2> hooks;
    std::vector<ktBody*> weights;
};

}  // namespace

std::unique_ptr<Scene> makeSprings(uint32_t seed) { return std::make_unique<Springs>(seed); }

}  // namespace testbed
