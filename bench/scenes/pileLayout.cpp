/*
 * Builds a wide static box and fills it with a grid of 100 columns and 100 rows, cycling through
 * circle, box and pentagon.
 */
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneShapes.h"

namespace {

constexpr int pileColumns = 100;

}  // namespace

SceneLayout pileLayout() {
    SceneLayout layout;
    layout.bounds = ktAABB{{-120.0f, -10.0f}, {120.0f, 260.0f}};
    const float halfWidth = 100.0f;
    layout.bodies.push_back({{0.0f, -1.0f}, 0.0f, boxShape(0.0f, halfWidth + 1.0f, 1.0f, peerFriction)});
    layout.bodies.push_back({{-halfWidth - 1.0f, 120.0f}, 0.0f, boxShape(0.0f, 1.0f, 120.0f, peerFriction)});
    layout.bodies.push_back({{halfWidth + 1.0f, 120.0f}, 0.0f, boxShape(0.0f, 1.0f, 120.0f, peerFriction)});
    for (int i = 0; i < pileBodies; ++i) {
        // The columns run from x = -98 to 98.02 and the rows from y = 1 to 189.1, inside walls 240
        // high. The widest shape reaches about 0.64 from its centre, so no two bodies overlap at
        // the start, whatever their angles.
        const ktVec2 p{-98.0f + 1.98f * static_cast<float>(i % pileColumns), 1.0f + 1.9f * static_cast<float>(i / pileColumns)};
        const float angle = 0.37f * static_cast<float>(i);
        // As 100 leaves a remainder of 1, the cycle moves on by one shape per row: column 0 holds
        // a circle, then a box.
        switch (i % 3) {
            case 0:
                layout.bodies.push_back({p, angle, circleShape(1.0f, 0.5f, peerFriction)});
                break;
            case 1:
                layout.bodies.push_back({p, angle, boxShape(1.0f, 0.5f, 0.4f, peerFriction)});
                break;
            default:
                layout.bodies.push_back({p, angle, regularPolygonShape(1.0f, 5, 0.55f, peerFriction)});
        }
    }
    return layout;
}
