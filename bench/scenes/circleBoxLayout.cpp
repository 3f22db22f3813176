/*
 * Builds an open static box, a ground and two walls, and then a grid of identical circles above
 * the ground. Centres in a row are 1.1 apart for a diameter of 1, so neighbours start 0.1 clear of
 * each other.
 */
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneShapes.h"

namespace {

constexpr int columns = 25;
constexpr int circleRows = 20;
constexpr float radius = 0.5f;
constexpr float spacing = 1.1f;
constexpr float innerHalfWidth = 15.0f;
constexpr float wallHeight = 60.0f;

}  // namespace

SceneLayout circleBoxLayout(float friction) {
    SceneLayout layout;
    layout.bounds = ktAABB{{-30.0f, -10.0f}, {30.0f, 80.0f}};
    layout.bodies.push_back({{0.0f, -1.0f}, 0.0f, boxShape(0.0f, innerHalfWidth + 1.0f, 1.0f, friction)});
    const SceneShape wall = boxShape(0.0f, 1.0f, 0.5f * wallHeight, friction);
    layout.bodies.push_back({{-innerHalfWidth - 1.0f, 0.5f * wallHeight}, 0.0f, wall});
    layout.bodies.push_back({{innerHalfWidth + 1.0f, 0.5f * wallHeight}, 0.0f, wall});
    const SceneShape circle = circleShape(1.0f, radius, friction);
    // Centres the unshifted rows: 24 gaps of 1.1 run from -13.2 to 13.2. A shifted row ends at
    // 13.475, or 13.975 with the radius, still short of the wall face at 15.
    const float left = -0.5f * spacing * static_cast<float>(columns - 1);
    for (int row = 0; row < circleRows; ++row) {
        // Odd rows are shifted so that the circles do not fall in exact columns.
        const float shift = (row % 2 == 0) ? 0.0f : 0.25f * spacing;
        for (int column = 0; column < columns; ++column) {
            const float x = left + shift + static_cast<float>(column) * spacing;
            const float y = 1.0f + static_cast<float>(row) * spacing;
            layout.bodies.push_back({{x, y}, 0.0f, circle});
        }
    }
    return layout;
}
