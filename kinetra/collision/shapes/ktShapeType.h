#pragma once

// The values index the contact factory's table.
enum class ktShapeType : int {
    unspecified = -1,
    circle = 0,
    polygon = 1,
    edge = 2,
    fluidParticle = 3,
};

inline constexpr int shapeTypeCount = 4;
