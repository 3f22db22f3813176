#pragma once

#include <cstdint>

// Polygon feature indices in a contact id keep their low 8 bits; 255 marks a feature that does not exist.
inline constexpr int32_t noFeature = 255;

inline constexpr int32_t featureIndex(int index) { return index & 0xFF; }
