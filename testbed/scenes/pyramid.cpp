/*
 * Stacks 55 boxes in a triangle and checks that the pile holds still. The constructor builds it
 * row by row from the ground up and remembers the last box with its starting position. check()
 * measures how far that box has moved, since a slip lower down tends to show at the top, and also
 * requires every dynamic body to be asleep.
 */
#include <cmath>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

// Boxes stacked ten rows high: the stack stands, its top stays where it was put, and it all sleeps.
class Pyramid final : public Scene {
public:
    explicit Pyramid(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 6.0f);
        viewHalfWidth = 12.0f;
        addGround(40.0f);
        constexpr int rows = 10;
        constexpr float half = 0.5f;
        for (int row = 0; row < rows; ++row) {
            const int count = rows - row;
            for (int i = 0; i < count; ++i) {
                // Centres the row on x = 0: ten boxes run from -4.725 to 4.725. The 1.05 pitch
                // leaves at least 0.03 between neighbours after the jitter.
                const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * 1.05f;
                ktBody* box = addBody({x + random(-0.01f, 0.01f), half + static_cast<float>(row) * 2.0f * half});
                addBox(box, half, half, 1.0f);
                box->setMassFromShapes();
                // Overwritten by each box, so it ends as the single box of row 9, placed at y =
                // 9.5.
                top = box;
            }
        }
        topStart = top->position();
    }

    SceneCheck check() const override {
        const ktVec2 moved = top->position() - topStart;
        const int awake = awakeBodies(world());
        // More room is given vertically, where the small settling of ten rows adds up.
        const bool stood = std::abs(moved.x) < 0.1f && std::abs(moved.y) < 0.2f;
        return {stood && awake == 0,
                printed("top box moved (%.3f, %.3f), %d bodies awake", moved.x, moved.y, awake)};
    }

private:
    ktBody* top = nullptr;
    ktVec2 topStart;
};

}  // namespace

std::unique_ptr<Scene> makePyramid(uint32_t seed) { return std::make_unique<Pyramid>(seed); }

}  // namespace testbed
