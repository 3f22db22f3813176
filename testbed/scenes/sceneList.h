#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "testbed/scenes/scene.h"

namespace testbed {

struct SceneEntry {
    std::string_view name;  // as the command line and the tests call it
    std::string_view title;
    std::unique_ptr<Scene> (*create)(uint32_t seed);
};

// Every scene, in the order the window's number keys pick them.
std::span<const SceneEntry> sceneList();
// Null when no scene has the name.
const SceneEntry* findScene(std::string_view name);

}  // namespace testbed
