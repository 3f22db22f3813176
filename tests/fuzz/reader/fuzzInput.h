#pragma once

#include <cstddef>
#include <cstdint>

// Draws the values of a program from its input bytes. Past the end every draw is zero, so a short
// input is still a whole program; the reader stops once the bytes are used up.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint32_t u16() {
        uint32_t low = byte();
        return low | (static_cast<uint32_t>(byte()) << 8);
    }

    bool flag() { return (byte() & 1) != 0; }

    // A whole number in [0, count); count is at least 1.
    int pick(int count) { return static_cast<int>(u16() % static_cast<uint32_t>(count)); }

    // [0, 1] in 65536 steps.
    float unit() { return static_cast<float>(u16()) / 65535.0f; }

    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
