/*
 * Builds a walled static box with staggered pegs and a grid of varied bodies above them. The
 * statics go in first, and then each falling body takes its draws from one generator. Because that
 * sequence is shared, adding, removing or reordering a draw changes every body after it.
 */
#include <cstdint>

#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneRandom.h"
#include "bench/scenes/sceneShapes.h"

namespace {

constexpr int pegRows = 3;
constexpr int pegsPerRow = 8;
// Two walls and the ground plus 3 * 8 pegs make 27; mixedLayout subtracts this count, so a new
// static must change both sides.
static_assert(mixedStaticCount == 3 + pegRows * pegsPerRow);
constexpr int gridColumns = 40;
constexpr float gridSpacing = 1.9f;
constexpr float gridBottom = 20.0f;
constexpr float innerHalfWidth = 40.0f;
constexpr float wallHeight = 100.0f;

void addStatics(SceneLayout& layout, float friction) {
    auto add = [&](ktVec2 position, float angle, SceneShape shape) {
        layout.bodies.push_back({position, angle, std::move(shape)});
    };
    add({0.0f, -1.0f}, 0.0f, boxShape(0.0f, innerHalfWidth + 1.0f, 1.0f, friction));
    add({-innerHalfWidth - 1.0f, 0.5f * wallHeight}, 0.0f, boxShape(0.0f, 1.0f, 0.5f * wallHeight, friction));
    add({innerHalfWidth + 1.0f, 0.5f * wallHeight}, 0.0f, boxShape(0.0f, 1.0f, 0.5f * wallHeight, friction));
    const float pegSpacing = 2.0f * innerHalfWidth / pegsPerRow;
    for (int row = 0; row < pegRows; ++row) {
        // With a peg spacing of 10, even rows start at x = -37.5 and odd rows at -32.5, so each
        // row's pegs sit midway between those of the next.
        const float shift = (row % 2 == 0) ? 0.25f : 0.75f;
        for (int i = 0; i < pegsPerRow; ++i) {
            const ktVec2 p{-innerHalfWidth + (static_cast<float>(i) + shift) * pegSpacing,
                           6.0f + 4.0f * static_cast<float>(row)};
            if ((row + i) % 2 == 0) {
                add(p, 0.0f, circleShape(0.0f, 0.8f, friction));
            } else {
                add(p, 0.785398163f, boxShape(0.0f, 0.6f, 0.6f, friction));  // a diamond
            }
        }
    }
}

// Draws size, angle and kind in this order (a box then draws its second half-size).
SceneBody fallingBody(ktVec2 position, SceneRandom& random, float friction) {
    constexpr int polygonSides[] = {3, 5, 6};
    const float size = random.uniform(0.3f, 0.6f);
    const float angle = random.uniform(-3.14159265f, 3.14159265f);
    const uint32_t kind = random.below(5);
    if (kind == 0) {
        return {position, angle, circleShape(1.0f, size, friction)};
    }
    if (kind == 1) {
        return {position, angle, boxShape(1.0f, size, random.uniform(0.3f, 0.6f), friction)};
    }
    // Kinds 2, 3 and 4 pick 3, 5 and 6 sides, so the bound of the draw must stay the table's
    // length plus two.
    return {position, angle, regularPolygonShape(1.0f, polygonSides[kind - 2], size, friction)};
}

}  // namespace

SceneLayout mixedLayout(int shapeCount, float friction) {
    SceneLayout layout;
    layout.bounds = ktAABB{{-60.0f, -10.0f}, {60.0f, 120.0f}};
    addStatics(layout, friction);
    SceneRandom random(20240601u);  // a fixed seed
    const float left = -0.5f * gridSpacing * static_cast<float>(gridColumns - 1);
    // A count of 1000 leaves 973 falling bodies: 24 full rows of 40 and one of 13. A count of 27
    // or less yields the statics alone.
    for (int i = 0; i < shapeCount - mixedStaticCount; ++i) {
        const ktVec2 p{left + static_cast<float>(i % gridColumns) * gridSpacing,
                       gridBottom + static_cast<float>(i / gridColumns) * gridSpacing};
        layout.bodies.push_back(fallingBody(p, random, friction));
    }
    return layout;
}
