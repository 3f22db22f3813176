#pragma once

#include <optional>

#include "kinetra/common/ktMath.h"

namespace starjoust {

struct CameraView {
    float zoom = 0.0f;  // twice the pixels per world unit
    ktVec2 center;
};

// Frames both ships, zooming out as they part (zoom 1000/distance kept within [2, 60]); follows the
// keyboard-flown ship alone at zoom 10 once the other ship is gone.
CameraView placeCamera(const ktVec2& humanPosition, const std::optional<ktVec2>& aiPosition);

}  // namespace starjoust
