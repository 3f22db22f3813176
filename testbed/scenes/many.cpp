/*
 * Builds a static, open-topped bin, fills it with a grid of loose bodies and judges the settled
 * result. All the set-up happens in the constructor. After that the inherited stepping does the
 * work, and check() reads the world's body list afresh, so it can be called after any step but
 * passes only once the pile has come to rest.
 */
#include <cmath>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr int bodyTarget = 1000;
constexpr float innerHalfWidth = 15.0f;

// A thousand boxes and discs poured into a bin, for timing: they pile up inside it, none escapes,
// and the pile goes to sleep.
class Many final : public Scene {
public:
    explicit Many(uint32_t seed) : Scene(seed, boxOf({-40.0f, -10.0f}, {40.0f, 120.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 30.0f);
        viewHalfWidth = 40.0f;
        ktBody* bin = addBody({0.0f, 0.0f});
        // The floor's top face lies at y = 0 and the walls' inner faces at x = -15 and 15, the
        // limits check() tests.
        addBox(bin, innerHalfWidth + 1.0f, 1.0f, 0.0f, {0.0f, -1.0f});
        addBox(bin, 1.0f, 50.0f, 0.0f, {-innerHalfWidth - 1.0f, 50.0f});
        addBox(bin, 1.0f, 50.0f, 0.0f, {innerHalfWidth + 1.0f, 50.0f});
        constexpr int columns = 25;
        for (int i = 0; i < bodyTarget; ++i) {
            // Column 0 starts at x = -13.8 and column 24 at 13.8, so the jittered grid fits
            // between the walls.
            const float x = -13.8f + 1.15f * static_cast<float>(i % columns) + random(-0.05f, 0.05f);
            const float y = 1.0f + 1.15f * static_cast<float>(i / columns);
            ktBody* body = addBody({x, y}, random(0.0f, 1.5f));
            // With 25 columns, an odd number, the parity also flips from row to row, giving a
            // checkerboard of boxes and discs.
            if (i % 2 == 0) {
                addBox(body, 0.45f, 0.45f, 1.0f);
            } else {
                addCircle(body, 0.5f, 1.0f);
            }
            body->setMassFromShapes();
        }
    }

    SceneCheck check() const override {
        int escaped = 0;
        for (const ktBody* body = world().bodyList; body != nullptr; body = body->next) {
            const ktVec2 p = body->position();
            // Static bodies are skipped because the bin itself sits at y = 0. A NaN position fails
            // the comparisons and so counts as escaped.
            escaped += body->isStatic || (std::abs(p.x) < innerHalfWidth && p.y > 0.0f && p.y < 100.0f) ? 0 : 1;
        }
        const int awake = awakeBodies(world());
        // Up to a tenth of the bodies, 100 of 1000, may still be awake.
        return {escaped == 0 && 10 * awake <= bodyTarget,
                printed("%d of %d bodies escaped the bin, %d awake", escaped, bodyTarget, awake)};
    }
};

}  // namespace

std::unique_ptr<Scene> makeMany(uint32_t seed) { return std::make_unique<Many>(seed); }

}  // namespace testbed
