#pragma once

#include <bit>
#include <cstdint>

// FNV-1a over the bytes of 32-bit words: equal hashes of float results mean bit-identical results.
class WordHash {
public:
    void add(float value) { add(std::bit_cast<uint32_t>(value)); }
    void add(uint32_t bits) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((bits >> shift) & 0xFFu)) * 0x100000001B3ull;
        }
    }
    uint64_t value() const { return hash; }

private:
    uint64_t hash = 0xCBF29CE484222325ull;
};
