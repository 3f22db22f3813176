/*
 * Declares the factories that the scene table points at. They share one signature, a seed in and
 * an owning pointer out, because their addresses must fit the create pointer of SceneEntry. A
 * factory with other parameters could not be put in the table, and the caller owns the scene it
 * gets back.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "testbed/scenes/scene.h"

// One factory per scene, each defined in the scene's own file.
namespace testbed {

std::unique_ptr<Scene> makePyramid(uint32_t seed);
std::unique_ptr<Scene> makeDominoes(uint32_t seed);
std::unique_ptr<Scene> makeChain(uint32_t seed);
std::unique_ptr<Scene> makeRagdoll(uint32_t seed);
std::unique_ptr<Scene> makeCar(uint32_t seed);
std::unique_ptr<Scene> makePulley(uint32_t seed);
std::unique_ptr<Scene> makeGears(uint32_t seed);
std::unique_ptr<Scene> makeSlider(uint32_t seed);
std::unique_ptr<Scene> makeSprings(uint32_t seed);
std::unique_ptr<Scene> makeBullet(uint32_t seed);
std::unique_ptr<Scene> makeBulletWithoutCcd(uint32_t seed);
std::unique_ptr<Scene> makeBuoyancy(uint32_t seed);
std::unique_ptr<Scene> makePlanets(uint32_t seed);
std::unique_ptr<Scene> makeFluid(uint32_t seed);
std::unique_ptr<Scene> makeSensors(uint32_t seed);
std::unique_ptr<Scene> makeRaycast(uint32_t seed);
std::unique_ptr<Scene> makeMany(uint32_t seed);

}  // namespace testbed
