#include <vector>

#include "kinetra/common/ktConstants.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr int linkCount = 30;
constexpr float linkHalfLength = 0.5f;

// Links pinned end to end and hung from the ground, released level: the chain swings down and its
// links stay joined (the widest anchor gap over the whole run is the joints' slop) and it never
// stretches past its own length.
class Chain final : public Scene {
public:
    explicit Chain(uint32_t seed) : Scene(seed, boxOf({-60.0f, -60.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(-15.0f, 0.0f);
        viewHalfWidth = 32.0f;
        ktBody* ground = addGround(40.0f, -20.0f);
        ktBody* previous = ground;
        for (int i = 0; i < linkCount; ++i) {
            const float x = hang.x + (2.0f * static_cast<float>(i) + 1.0f) * linkHalfLength;
            ktBody* link = addBody({x, hang.y}, random(-0.01f, 0.01f));
            addBox(link, linkHalfLength + 0.1f, 0.1f, 20.0f);
            link->setMassFromShapes();
            pin(previous, link, {x - linkHalfLength, hang.y});
            previous = link;
        }
        last = previous;
    }

    SceneCheck check() const override {
        const float reach = length(last->worldPoint({linkHalfLength, 0.0f}) - hang);
        const float chainLength = 2.0f * linkHalfLength * static_cast<float>(linkCount);
        const bool joined = widestGap < 0.05f;
        return {joined && reach <= chainLength + 0.1f,
                printed("widest anchor gap %.4f over the run, free end %.2f from the hanger (chain %.1f)", widestGap,
                        reach, chainLength)};
    }

private:
    void afterStep() override { widestGap = ktMax(widestGap, largestJointGap(world())); }

    const ktVec2 hang{-15.0f, 20.0f};
    ktBody* last = nullptr;
    float widestGap = 0.0f;
};

}  // namespace

std::unique_ptr<Scene> makeChain(uint32_t seed) { return std::make_unique<Chain>(seed); }

}  // namespace testbed
