#pragma once

#include <cstdint>
#include <ostream>

#include "testbed/scenes/sceneList.h"

namespace testbed {

// Runs the scene for the steps without a window and prints its check and figures; the exit code:
// 0 when the check passes, 1 when it fails or the world stops being finite.
int runHeadless(const SceneEntry& entry, uint32_t seed, int steps, std::ostream& out);

}  // namespace testbed
