#include <vector>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

// A row of dominoes, the first one pushed: each knocks over the next, the whole row ends leaning
// to the right and then sleeps.
class Dominoes final : public Scene {
public:
    explicit Dominoes(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 4.0f);
        viewHalfWidth = 14.0f;
        addGround(40.0f);
        for (int i = 0; i < count; ++i) {
            const float x = -11.0f + 1.2f * static_cast<float>(i) + random(-0.05f, 0.05f);
            ktBody* domino = addBody({x, 1.0f});
            addBox(domino, 0.1f, 1.0f, 1.0f, {}, 0.0f, 0.3f);
            domino->setMassFromShapes();
            dominoes.push_back(domino);
        }
        // A push near the top of the first one, to the right.
        dominoes.front()->applyImpulse({0.6f, 0.0f}, dominoes.front()->worldPoint({0.0f, 0.9f}));
    }

    SceneCheck check() const override {
        int fallen = 0;
        for (const ktBody* domino : dominoes) {
            fallen += domino->angle() < -0.5f ? 1 : 0;  // tipped clockwise, towards the next one
        }
        const int awake = awakeBodies(world());
        return {fallen == count && awake == 0, printed("%d of %d dominoes fell, %d bodies awake", fallen, count, awake)};
    }

private:
    static constexpr int count = 16;
    std::vector<ktBody*> dominoes;
};

}  // namespace

std::unique_ptr<Scene> makeDominoes(uint32_t seed) { return std::make_unique<Dominoes>(seed); }

}  // namespace testbed
