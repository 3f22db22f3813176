#pragma once

namespace starjoust {

// Simulation and display settings of a match; compiled-in values, no run-time configuration.
struct Settings {
    float hz = 60.0f;
    int velocityIterations = 3;
    int positionIterations = 1;
    bool drawShapes = true;
    bool drawCoreShapes = false;
    bool drawProxyBounds = false;
};

}  // namespace starjoust
