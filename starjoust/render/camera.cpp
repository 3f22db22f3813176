#include "starjoust/render/camera.h"

namespace starjoust {

CameraView placeCamera(const ktVec2& humanPosition, const std::optional<ktVec2>& aiPosition) {
    if (!aiPosition) {
        return {10.0f, humanPosition};
    }
    const ktVec2 d = humanPosition - *aiPosition;
    float zoom = 1000.0f / length(d);
    // A zero distance gives an infinite zoom, capped here.
    if (!(zoom < 60.0f)) {
        zoom = 60.0f;
    }
    if (zoom < 2.0f) {
        zoom = 2.0f;
    }
    return {zoom, humanPosition - ktVec2(d.x / 2.0f, d.y / 2.0f)};
}

}  // namespace starjoust
