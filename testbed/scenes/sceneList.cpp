/*
 * Holds the testbed's table of scenes, where a row ties a short name and a title to the factory
 * that builds the scene. sceneList() hands out a view of the table and findScene() walks it from
 * the front, so both give access to the same constant array, which lives as long as the program.
 */
#include "testbed/scenes/sceneList.h"

#include <array>

#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

// The array takes its length from the rows, so one more row is enough to add a scene.
constexpr std::array entries{
    SceneEntry{"pyramid", "Pyramid of boxes", makePyramid},
    SceneEntry{"dominoes", "Domino row", makeDominoes},
    SceneEntry{"chain", "Chain of revolute links", makeChain},
    SceneEntry{"ragdoll", "Ragdoll", makeRagdoll},
    SceneEntry{"car", "Car on edge-chain terrain", makeCar},
    SceneEntry{"pulley", "Pulley", makePulley},
    SceneEntry{"gears", "Gears: revolute and prismatic", makeGears},
    SceneEntry{"slider", "Slider with limits and motor", makeSlider},
    SceneEntry{"springs", "Distance-joint springs", makeSprings},
    SceneEntry{"bullet", "Bullet against a thin wall, continuous collision on", makeBullet},
    SceneEntry{"bullet-noccd", "Bullet against a thin wall, continuous collision off", makeBulletWithoutCcd},
    SceneEntry{"buoyancy", "Buoyancy", makeBuoyancy},
    SceneEntry{"planets", "Attractors: a small planet system", makePlanets},
    SceneEntry{"fluid", "Particle fluid in a tank", makeFluid},
    SceneEntry{"sensors", "Sensors", makeSensors},
    SceneEntry{"raycast", "Ray casts fanned from a point", makeRaycast},
    SceneEntry{"many", "1000 bodies", makeMany},
};

}  // namespace

std::span<const SceneEntry> sceneList() { return entries; }

const SceneEntry* findScene(std::string_view name) {
    for (const SceneEntry& entry : entries) {
        // The match is exact: "bullet" does not find "bullet-noccd".
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace testbed
