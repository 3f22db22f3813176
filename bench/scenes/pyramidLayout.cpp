/*
 * Builds a static ground and stacks rows of equal boxes on it, each row one box shorter than the
 * one below.
 */
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneShapes.h"

namespace {

constexpr int rows = 20;
constexpr float halfSize = 0.5f;
constexpr float columnSpacing = 1.05f;  // a small gap, so boxes of one row start without side contacts

}  // namespace

SceneLayout pyramidLayout(float friction) {
    SceneLayout layout;
    layout.bounds = ktAABB{{-50.0f, -10.0f}, {50.0f, 50.0f}};
    layout.bodies.push_back({{0.0f, -1.0f}, 0.0f, boxShape(0.0f, 40.0f, 1.0f, friction)});
    const SceneShape box = boxShape(1.0f, halfSize, halfSize, friction);
    for (int row = 0; row < rows; ++row) {
        const int count = rows - row;
        for (int i = 0; i < count; ++i) {
            // Centres each row: 20 boxes start at x = -9.975 and the 19 above them at -9.45, half
            // a spacing further in, so every upper box rests across two lower ones.
            const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1)) * columnSpacing;
            const float y = halfSize + static_cast<float>(row) * 2.0f * halfSize;
            layout.bodies.push_back({{x, y}, 0.0f, box});
        }
    }
    return layout;
}
