/*
 * Builds a PNG in memory and writes it out in one go. Pixel rows are flipped to top first and
 * deflated as one block, then wrapped in the header, data and end chunks in that order.
 */
#include "testbed/app/png.h"

#include <zlib.h>

#include <array>
#include <fstream>

namespace testbed {
namespace {

// PNG integers are big-endian: 800, or 0x320, goes out as 00 00 03 20.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// Length, type, body and the CRC of type and body.
void chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    // Taken after the length, which the CRC must not cover.
    const std::size_t start = out.size();
    // Four characters only, leaving out the literal's terminating zero.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& bottomUpRgb) {
    const std::size_t stride = 3 * static_cast<std::size_t>(width);
    // Each row, top first, behind filter type 0.
    std::vector<uint8_t> raw;
    // One extra byte a row for the filter type: a 2 by 2 image has stride 6 and takes 14 bytes.
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = height - 1; y >= 0; --y) {
        raw.push_back(0);
        const auto row = bottomUpRgb.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    // The worst-case size going in; compress2 overwrites it with the bytes actually used, hence
    // the resize below.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

}  // namespace testbed
