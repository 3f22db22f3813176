#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testbed {

// Writes 8-bit RGB pixels, rows bottom to top as OpenGL reads them, as a PNG; false on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& bottomUpRgb);

}  // namespace testbed
